import QtQuick
import ShopApp
import ShopCentre

// The about page: the logo, the two slogans and the version line.
ScreenView {
    id: view

    readonly property AboutUsController page: view.screen as AboutUsController
    readonly property color sloganColor: "#f37d2c"

    Image {
        id: logo
        anchors.horizontalCenter: parent.horizontalCenter
        y: view.page.logoTop
        source: KmrLayout.image("ic_logo")
    }
    Text {
        id: slogan
        y: logo.y + logo.height + 21
        width: view.width
        height: 22
        text: "极速、安全、稳定"
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 17
        color: view.sloganColor
    }
    Text {
        id: target
        y: slogan.y + slogan.height + 13
        width: view.width
        height: 22
        text: "O2O短距快送第一平台"
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 17
        color: view.sloganColor
    }
    Text {
        objectName: "versionLabel"
        y: target.y + target.height + 20
        width: view.width
        height: 20
        visible: view.page.versionVisible
        text: view.page.versionText
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 16
        color: "#333333"
    }
}
