import QtQuick
import QtQuick.Controls

// A field of the registration steps: 40 high, no frame, the text 10 points in.
TextField {
    height: 40
    leftPadding: 10
    font.pixelSize: 15
    color: "#333333"
    placeholderTextColor: "#c2c2c2"
    background: null
    onAccepted: focus = false
}
