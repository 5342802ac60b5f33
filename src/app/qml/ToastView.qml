import QtQuick
import ShopApp

// The toast on show: plain text (never markup), at most four lines, elided beyond.
Rectangle {
    id: toast

    property ToastService service
    readonly property real maxTextWidth: Math.max(40, (parent ? parent.width : 320) - 80)

    visible: service !== null && service.showing
    anchors.centerIn: parent
    z: 200
    width: label.width + 32
    height: label.height + 20
    radius: 6
    color: Qt.rgba(0, 0, 0, 0.8)

    TextMetrics {
        id: metrics
        font: label.font
        text: label.text
    }
    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(Math.ceil(metrics.advanceWidth) + 2, toast.maxTextWidth)
        text: toast.service ? toast.service.text : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 4
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        color: "white"
        font.pixelSize: 15
    }
}
