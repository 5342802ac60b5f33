import QtQuick
import ShopApp

// The shop types, one 44-point row each; the list is as tall as its rows. A tap marks the row.
ScreenView {
    id: view

    readonly property ShopTypePage page: view.screen as ShopTypePage

    ListView {
        objectName: "tableView"
        width: view.width
        height: Math.min(count * 44, view.height)
        interactive: contentHeight > height
        model: view.page.types

        delegate: Rectangle {
            id: row
            required property int index
            required property string title

            width: ListView.view.width
            height: 44
            color: area.pressed ? "#f2f2f2" : "white"

            Text {
                x: 15
                width: row.width - 60
                height: row.height
                verticalAlignment: Text.AlignVCenter
                text: row.title
                textFormat: Text.PlainText
                color: "black"
                font.pixelSize: 16
                elide: Text.ElideRight
            }
            Text {
                x: row.width - 35
                height: row.height
                verticalAlignment: Text.AlignVCenter
                visible: view.page.checkedRow === row.index
                text: "✓"
                textFormat: Text.PlainText
                color: KmrLayout.accent
                font.pixelSize: 18
            }
            Rectangle {
                x: 15
                y: row.height - 0.5
                width: row.width - 15
                height: 0.5
                color: "#e3e3e3"
            }
            MouseArea {
                id: area
                anchors.fill: parent
                onClicked: view.page.didSelectRow(row.index)
            }
        }
    }
}
