import QtQuick
import ShopApp

// A shared alert: title and message as plain text and a row of buttons; a tap reports the button's
// index to the alert, which closes itself.
Item {
    id: alertView

    property AlertModel alert

    anchors.fill: parent
    visible: alert !== null && alert.visible
    z: 150

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.4)
    }
    MouseArea {
        anchors.fill: parent
    }
    Rectangle {
        id: box
        anchors.centerIn: parent
        width: 270
        height: texts.height + 40 + 44
        radius: 12
        color: "#f7f7f7"

        Column {
            id: texts
            anchors.top: parent.top
            anchors.topMargin: 20
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 32
            spacing: 6

            Text {
                width: parent.width
                visible: text !== ""
                text: alertView.alert ? alertView.alert.title : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 17
                font.bold: true
                color: "black"
            }
            Text {
                width: parent.width
                text: alertView.alert ? alertView.alert.message : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 12
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 14
                color: "black"
            }
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: buttons.top
            height: 1
            color: "#d0d0d0"
        }
        Row {
            id: buttons
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 44
            Repeater {
                id: buttonRepeater
                model: alertView.alert ? alertView.alert.buttons : []
                delegate: Item {
                    id: alertButton
                    required property string modelData
                    required property int index
                    width: buttons.width / Math.max(1, buttonRepeater.count)
                    height: buttons.height
                    Rectangle {
                        visible: alertButton.index > 0
                        width: 1
                        height: parent.height
                        color: "#d0d0d0"
                    }
                    Text {
                        anchors.centerIn: parent
                        text: alertButton.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 17
                        color: "#007aff"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: alertView.alert.clickedButtonAtIndex(alertButton.index)
                    }
                }
            }
        }
    }
}
