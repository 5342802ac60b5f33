import QtQuick
import ShopApp

// The navigation bar of a stack (status bar included): the top screen's title, white 18, and its
// bar buttons.
Item {
    id: bar

    property KmrBaseController screen

    height: KmrLayout.statusBarHeight + KmrLayout.navigationBarHeight

    Rectangle {
        anchors.fill: parent
        color: KmrLayout.accent
    }
    Image {
        anchors.fill: parent
        source: bar.screen ? KmrLayout.image(bar.screen.navigationBarImage) : ""
        visible: source != ""
        fillMode: Image.Stretch
    }

    Item {
        id: barContent
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: KmrLayout.navigationBarHeight

        BarButtonView {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            button: bar.screen ? bar.screen.navigationLeft : null
        }
        Text {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 120)
            text: bar.screen ? bar.screen.title : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            color: "white"
            font.pixelSize: 18
        }
        BarButtonView {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            button: bar.screen ? bar.screen.navigationRight : null
        }
    }
}
