import QtQuick
import ShopApp

// The last page of registration or of the reset: the headline, two lines (not on the reset road) and
// "返回" to a new sign-in screen.
ScreenView {
    id: view

    readonly property RegisterFouthPage page: view.screen as RegisterFouthPage

    Column {
        x: 20
        y: 60
        width: view.width - 40
        spacing: 12

        Text {
            objectName: "titleA"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.page.titleA
            textFormat: Text.PlainText
            color: KmrLayout.accent
            font.pixelSize: 22
        }
        Text {
            objectName: "label1"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: !view.page.labelsHidden
            text: view.page.label1
            textFormat: Text.PlainText
            color: "#666666"
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "label2"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: !view.page.labelsHidden
            text: view.page.label2
            textFormat: Text.PlainText
            color: "#666666"
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
    }

    ActionButtonView {
        button: view.page.backBtn
    }
}
