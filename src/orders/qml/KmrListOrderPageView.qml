import QtQuick
import ShopApp
import ShopOrders

// The order-list tab: the list view's tab strip and groups, once the screen has made it.
ScreenView {
    id: view

    readonly property KmrListOrderPage page: view.screen as KmrListOrderPage

    Loader {
        anchors.fill: parent
        active: view.page.listView !== null
        sourceComponent: OrderListPane {
            listView: view.page.listView
        }
    }
}
