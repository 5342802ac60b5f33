import QtQuick
import ShopApp
import ShopOrders

// Cancel an order: the four reasons as checkable rows (all always in view), "确定" under them.
ScreenView {
    id: view

    readonly property CancelOrderController page: view.screen as CancelOrderController

    Column {
        objectName: "reasonTable"
        width: view.width
        Repeater {
            model: view.page.dataSource
            delegate: CheckRow {
                required property int index
                required property string modelData
                width: view.width
                text: modelData
                checked: view.page.cancel_type === index + 1
                onToggled: view.page.didSelectRow(index)
            }
        }
    }
    ActionButtonView {
        button: view.page.bindBtn
    }
}
