import QtQuick
import ShopApp

// The bases' action button at the frame the factory gave it: a white title on RGB(119,177,249),
// RGB(71,168,247) while pressed, corners rounded 10.
Rectangle {
    id: root

    property ActionButton button

    visible: button !== null && button.visible
    x: button ? button.frame.x : 0
    y: button ? button.frame.y : 0
    width: button ? button.frame.width : 0
    height: button ? button.frame.height : 0
    radius: 10
    clip: true
    color: area.pressed ? KmrLayout.actionButtonPressed : KmrLayout.actionButton
    opacity: button && button.enabled ? 1 : 0.6

    Text {
        anchors.centerIn: parent
        text: root.button ? root.button.title : ""
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 17
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: root.button !== null && root.button.enabled
        onClicked: root.button.click()
    }
}
