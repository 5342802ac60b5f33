import QtQuick
import ShopApp

// A checkable row, 42 points high: a text on the left, the check mark 16 points from the right edge
// ("ic_xzzf", "ic_xzzf_s" when checked) and a hairline along the bottom. A tap on the row or on the
// mark reports `toggled`; the screen decides what is checked.
Rectangle {
    id: row

    property string text
    property bool checked
    signal toggled

    height: 42
    color: "white"

    Text {
        x: 16
        width: row.width - 16 - mark.width - 16
        height: 42
        verticalAlignment: Text.AlignVCenter
        text: row.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 14
        color: "#333333"
    }
    Image {
        id: mark
        objectName: "checkMark"
        x: row.width - width - 16
        y: 10
        width: 28
        height: 23
        source: KmrLayout.image(row.checked ? "ic_xzzf_s" : "ic_xzzf")
        sourceSize: Qt.size(56, 46)
    }
    Rectangle {
        y: 41.5
        width: row.width
        height: 0.5
        color: "#e3e3e3"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: row.toggled()
    }
}
