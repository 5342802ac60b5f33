import QtQuick
import ShopOrders

// "完成" above the number pads: shown while the screen's keyboard bar says so, it hides the keyboard
// and ends editing. It reports the keyboard's changes to the bar.
Rectangle {
    id: root

    required property KeyboardBar bar

    objectName: "keyboardBar"
    visible: root.bar.shown
    y: (parent ? parent.height : 0) - Qt.inputMethod.keyboardRectangle.height - 50
    width: parent ? parent.width : 0
    height: 50
    color: "white"

    Connections {
        target: Qt.inputMethod
        function onVisibleChanged() {
            root.bar.keyboardChanged(Qt.inputMethod.visible, Qt.inputMethod.keyboardRectangle.height)
        }
        function onKeyboardRectangleChanged() {
            root.bar.keyboardChanged(Qt.inputMethod.visible, Qt.inputMethod.keyboardRectangle.height)
        }
    }
    Rectangle {
        width: parent.width
        height: 0.5
        color: Qt.rgba(215 / 255, 215 / 255, 215 / 255, 1)
    }
    Text {
        x: parent.width * 2 / 3 + 2.5
        width: parent.width / 3 - 2.5
        height: 49
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: "完成"
        textFormat: Text.PlainText
        font.pixelSize: 16
        MouseArea {
            anchors.fill: parent
            onClicked: {
                Qt.inputMethod.hide()
                root.forceActiveFocus()
                root.bar.finishAction()
            }
        }
    }
}
