import QtQuick
import QtQuick.Controls
import ShopApp

// The two full-screen intro pages of the first start: swiped through, left with the skip button or
// a tap on the last page.
Item {
    id: intro

    property var pages: []

    signal finished()

    Rectangle {
        anchors.fill: parent
        color: "white"
    }

    SwipeView {
        id: swipe
        objectName: "introSwipe"
        anchors.fill: parent

        Repeater {
            model: intro.pages
            delegate: Item {
                id: page
                required property string modelData
                required property int index

                Image {
                    anchors.fill: parent
                    source: KmrLayout.image(page.modelData)
                    fillMode: Image.PreserveAspectCrop
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: page.index === intro.pages.length - 1
                    onClicked: intro.finished()
                }
            }
        }
    }

    PageIndicator {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        anchors.horizontalCenter: parent.horizontalCenter
        count: swipe.count
        currentIndex: swipe.currentIndex
    }

    Rectangle {
        objectName: "introSkip"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 30
        anchors.rightMargin: 16
        width: skipLabel.implicitWidth + 20
        height: 30
        radius: 15
        color: Qt.rgba(0, 0, 0, 0.35)

        Text {
            id: skipLabel
            anchors.centerIn: parent
            text: qsTr("跳过>>")
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 14
        }
        MouseArea {
            anchors.fill: parent
            onClicked: intro.finished()
        }
    }
}
