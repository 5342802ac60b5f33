import QtQuick
import ShopApp

// The bases' action button at the frame the factory gave it.
Rectangle {
    id: root

    property ActionButton button

    visible: button !== null && button.visible
    x: button ? button.frame.x : 0
    y: button ? button.frame.y : 0
    width: button ? button.frame.width : 0
    height: button ? button.frame.height : 0
    radius: button ? button.radius : 0
    clip: true
    color: !button ? "transparent" : area.pressed ? button.pressedColor : button.color
    opacity: button && button.enabled ? 1 : 0.6

    Text {
        anchors.centerIn: parent
        text: root.button ? root.button.title : ""
        textFormat: Text.PlainText
        color: root.button ? root.button.titleColor : "white"
        font.pixelSize: 17
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: root.button !== null && root.button.enabled
        onClicked: root.button.click()
    }
}
