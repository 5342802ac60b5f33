import QtQuick
import ShopApp
import ShopCentre

// One message on white: the title, its time 9 points below and the whole text 18 points below that.
ScreenView {
    id: view

    readonly property MessageDetailController page: view.screen as MessageDetailController

    Flickable {
        anchors.fill: parent
        contentHeight: column.y + column.height + 20
        clip: true
        visible: view.page.loaded

        Column {
            id: column
            x: 14
            y: 12
            width: view.width - 28

            Text {
                objectName: "message_title"
                width: parent.width
                text: view.page.message_title
                textFormat: Text.PlainText
                color: "#333333"
                font.pixelSize: 18
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Item { width: 1; height: 9 }
            Text {
                objectName: "create_time"
                width: parent.width
                text: view.page.create_time
                textFormat: Text.PlainText
                color: "#666666"
                font.pixelSize: 12
                maximumLineCount: 1
            }
            Item { width: 1; height: 18 }
            Text {
                objectName: "content"
                width: parent.width
                text: view.page.content
                textFormat: Text.PlainText
                color: "#666666"
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
        }
    }
}
