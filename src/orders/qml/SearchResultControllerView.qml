import QtQuick
import ShopApp
import ShopOrders

// The search results: order rows on grey, pull down for page 1 and up for the next page.
ScreenView {
    id: view

    readonly property SearchResultController page: view.screen as SearchResultController

    PagedListView {
        objectName: "resultTable"
        anchors.fill: parent
        pages: view.page.results
        emptyTextColor: "#c2c2c2"
        delegate: OrderListCell {
            listView: view.page
            tab: 0
        }
    }
}
