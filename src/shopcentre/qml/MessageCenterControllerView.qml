import QtQuick
import ShopApp
import ShopCentre

// The message centre: the paged list of messages on grey, each row its time, title and arrow.
ScreenView {
    id: view

    readonly property MessageCenterController page: view.screen as MessageCenterController

    PagedListView {
        objectName: "messageTable"
        anchors.fill: parent
        pages: view.page.messages
        emptyTextColor: "#c2c2c2"

        delegate: Rectangle {
            id: row
            required property int index
            required property var create_time
            required property var title

            width: ListView.view.width
            height: 62
            color: area.pressed ? "#f2f2f2" : "white"

            Text {
                id: time
                x: 14
                y: 12
                width: row.width - 50
                text: row.create_time === undefined ? "" : row.create_time
                textFormat: Text.PlainText
                color: "#666666"
                font.pixelSize: 12
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                x: 14
                y: time.y + time.height + 10
                width: row.width - 50
                text: row.title === undefined ? "" : row.title
                textFormat: Text.PlainText
                color: "#333333"
                font.pixelSize: 15
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Image {
                id: arrow
                source: KmrLayout.image("ic_right_arrow")
                x: row.width - 14 - width
                y: 31 - height / 2
            }
            Rectangle {
                x: 0
                y: 61.5
                width: row.width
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
