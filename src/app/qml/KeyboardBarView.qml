import QtQuick
import QtQuick.Controls
import ShopApp

// The "完成" bar: white, across the window, directly above the keyboard, in the window's overlay so
// that it lies over whichever screen is shown. "完成" clears the focus and hides the keyboard.
Item {
    id: barView

    // The bar it shows; nothing while there is none.
    property KeyboardBar bar
    readonly property bool shown: barView.bar !== null && barView.bar.shown
    readonly property real keyboardHeight: barView.bar !== null ? barView.bar.keyboardHeight : 0
    readonly property real barHeight: barView.bar !== null ? barView.bar.barHeight : 50
    readonly property color hairline: Qt.rgba(215 / 255, 215 / 255, 215 / 255, 1)

    objectName: "keyboardBar"
    visible: barView.shown
    x: 0
    y: (barView.parent ? barView.parent.height : 0) - barView.keyboardHeight - barView.barHeight
    width: barView.parent ? barView.parent.width : 0
    height: barView.barHeight

    Rectangle {
        anchors.fill: parent
        color: "white"
        // Taps on the bar stay on the bar.
        MouseArea {
            anchors.fill: parent
        }
    }
    Rectangle {
        y: 0
        width: barView.width
        height: 0.5
        color: barView.hairline
    }
    Rectangle {
        y: 49
        width: barView.width
        height: 0.5
        color: barView.hairline
    }
    Rectangle {
        x: barView.width * 2 / 3 + 2
        width: 0.5
        height: barView.barHeight
        color: barView.hairline
    }
    Rectangle {
        objectName: "finishButton"
        x: barView.width - barView.width / 3 + 2.5
        y: 0.5
        width: barView.width / 3 - 2.5
        height: 49
        color: finish.pressed ? Qt.rgba(209 / 255, 213 / 255, 218 / 255, 1) : "transparent"
        Text {
            anchors.centerIn: parent
            text: "完成"
            textFormat: Text.PlainText
            color: "black"
            font.pixelSize: 16
        }
        MouseArea {
            id: finish
            anchors.fill: parent
            onClicked: {
                // Editing ends wherever it was: the field loses the focus, the keyboard goes (the
                // bar hides the input method).
                if (barView.Window.window)
                    barView.Window.window.contentItem.forceActiveFocus()
                if (barView.bar !== null)
                    barView.bar.finishAction()
            }
        }
    }
}
