import QtQuick
import ShopApp
import ShopCentre

// The platform picker: the platforms as checkable rows, the current choice checked.
ScreenView {
    id: view

    readonly property SelectPlatformController page: view.screen as SelectPlatformController

    ListView {
        objectName: "platformTable"
        anchors.fill: parent
        clip: true
        model: view.page.platforms
        boundsBehavior: Flickable.StopAtBounds

        Rectangle {
            z: -1
            anchors.fill: parent
            color: "#e6e6e6"
        }

        delegate: CheckRow {
            required property int index
            required property var platform_name
            width: ListView.view.width
            text: platform_name === undefined || platform_name === null ? "" : String(platform_name)
            checked: index === view.page.checkedRow
            onToggled: view.page.checkBtnClick(index)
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
        color: "#333333"
    }
}
