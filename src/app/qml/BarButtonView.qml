import QtQuick
import ShopApp

// A navigation-bar button: an image at 22 x 22 or a white 14-point title.
Item {
    id: root

    property BarButton button

    visible: button !== null
    width: button ? button.width : 0
    height: button ? button.height : 0

    Image {
        anchors.fill: parent
        visible: root.button !== null && root.button.isImage
        source: root.button && root.button.isImage ? root.button.imageSource : ""
        sourceSize: Qt.size(44, 44)
        fillMode: Image.PreserveAspectFit
    }
    Text {
        anchors.centerIn: parent
        visible: root.button !== null && !root.button.isImage
        text: root.button ? root.button.title : ""
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: root.button ? root.button.fontSize : 14
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -10
        enabled: root.button !== null && root.button.enabled
        onClicked: root.button.click()
    }
}
