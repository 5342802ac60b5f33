import QtQuick

// The statistics header: a 90-point band with the total number of orders over "总单量".
Rectangle {
    id: header

    required property string total

    width: parent ? parent.width : 0
    height: 90
    color: Qt.rgba(247 / 255, 134 / 255, 66 / 255, 1)

    Text {
        objectName: "totalCount"
        y: 22
        width: parent.width
        height: 32
        text: header.total
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 32
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    Text {
        objectName: "totalCountHint"
        y: 22 + 32 + 7
        width: parent.width
        height: 14
        text: "总单量"
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 12
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
