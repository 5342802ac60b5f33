import QtQuick
import ShopApp
import ShopCentre

// Platform binding: the platforms as checkable rows, "确定" 30 points under the last row; the rows
// and the button scroll together when they are taller than the screen.
ScreenView {
    id: view

    readonly property BindPlatformController page: view.screen as BindPlatformController

    Flickable {
        objectName: "platformTable"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: view.page.bindBtn ? view.page.bindBtn.frame.y + view.page.bindBtn.frame.height + 30
                                         : view.page.tableHeight
        boundsBehavior: Flickable.StopAtBounds

        Column {
            width: parent.width
            Repeater {
                model: view.page.platforms
                delegate: CheckRow {
                    required property int index
                    required property var platform_name
                    required property var is_enabled
                    width: view.width
                    text: platform_name === undefined || platform_name === null ? "" : String(platform_name)
                    checked: String(is_enabled) === "1"
                    onToggled: view.page.checkBtnClick(index)
                }
            }
        }
        ActionButtonView {
            button: view.page.bindBtn
        }
    }

    Text {
        objectName: "emptyText"
        y: (view.height - height) / 2
        width: view.width
        horizontalAlignment: Text.AlignHCenter
        visible: view.page.emptyShown
        text: "暂无平台"
        textFormat: Text.PlainText
        font.pixelSize: 16
        color: "#c2c2c2"
    }
}
