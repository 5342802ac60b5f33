import QtQuick
import ShopApp

// The statistics rows in two groups: the orders by state, each with its coloured dot, then the
// amounts. Each row is 44 points high with a hairline along its bottom edge.
ListView {
    id: table

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    section.property: "section"
    section.delegate: Item {
        required property string section
        width: table.width
        height: section === "0" ? 0 : 16
    }

    delegate: Rectangle {
        id: row

        required property string title
        required property string detail
        required property string dot

        width: table.width
        height: 44
        color: "white"

        Rectangle {
            id: dotView
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: row.dot === "" ? 0 : 10
            height: width
            radius: 5
            color: row.dot === "" ? "transparent" : row.dot
        }
        Text {
            x: dotView.x + dotView.width + (row.dot === "" ? 0 : 14)
            anchors.verticalCenter: parent.verticalCenter
            width: 100
            text: row.title
            textFormat: Text.PlainText
            color: "black"
            font.pixelSize: 14
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 100
            horizontalAlignment: Text.AlignRight
            text: row.detail
            textFormat: Text.PlainText
            color: "black"
            font.pixelSize: 16
            elide: Text.ElideLeft
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 0.5
            color: "#e3e3e3"
        }
    }
}
