import QtQuick
import ShopApp
import ShopOrders

// The add-on order: the off-line order form over the whole screen, its courier line naming the
// order's courier; the address picker over it. (The "完成" bar over the keyboard is the home's.)
ScreenView {
    id: view

    readonly property AddOrderPage page: view.screen as AddOrderPage

    OffLineForm {
        objectName: "offLineForm"
        off: view.page.offLineView
        width: view.width
    }

    AddressPicker {
        anchors.fill: parent
        off: view.page.offLineView
    }
}
