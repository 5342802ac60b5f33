import QtQuick
import ShopApp

ScreenView {
    id: view

    Text {
        anchors.centerIn: parent
        text: view.screen.title
        textFormat: Text.PlainText
        font.pixelSize: 16
        color: "#333333"
    }
}
