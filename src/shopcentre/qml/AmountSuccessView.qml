import QtQuick
import ShopApp
import ShopCentre

// The success pages of a top-up and a withdrawal: the image, the headline, the amount and "返回".
ScreenView {
    id: view

    readonly property AmountSuccessPage page: view.screen as AmountSuccessPage

    Image {
        id: image
        anchors.horizontalCenter: parent.horizontalCenter
        y: view.page.small ? 18 : 30
        source: KmrLayout.image("ic_czcg")
    }
    Text {
        id: headline
        anchors.horizontalCenter: parent.horizontalCenter
        y: image.y + image.height + 16
        text: view.page.headline
        textFormat: Text.PlainText
        color: "#333333"
        font.pixelSize: view.page.small ? 30 : 32
    }
    Text {
        objectName: "amountLine"
        anchors.horizontalCenter: parent.horizontalCenter
        y: headline.y + headline.height + (view.page.small ? 9 : 12)
        text: view.page.amountLine
        textFormat: Text.PlainText
        color: "#666666"
        font.pixelSize: view.page.small ? 14 : 16
    }
    ActionButtonView {
        button: view.page.backBtn
    }
}
