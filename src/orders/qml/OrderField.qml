import QtQuick
import QtQuick.Controls
import ShopApp

// A white text row of the order forms: a blank 10-point margin on the left, the text centred
// vertically, 14 points in the small size class and 16 otherwise.
TextField {
    property real rowY
    property real rowHeight

    x: 0
    y: rowY
    width: parent ? parent.width : 0
    height: rowHeight
    leftPadding: 10
    verticalAlignment: TextInput.AlignVCenter
    font.pixelSize: KmrLayout.small ? 14 : 16
    color: Qt.rgba(28 / 255, 28 / 255, 43 / 255, 1)
    placeholderTextColor: "#c2c2c2"
    background: Rectangle {
        color: "white"
    }
}
