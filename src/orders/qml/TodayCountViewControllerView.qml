import QtQuick
import ShopApp
import ShopOrders

// Today's figures: the header, then the table once the first answer is in.
ScreenView {
    id: view

    readonly property TodayCountViewController page: view.screen as TodayCountViewController

    Rectangle {
        anchors.fill: parent
        color: "#e3e3e3"
        visible: view.page.tableShown
    }
    StatsHeader {
        id: header
        total: view.page.totalCount
    }
    StatsTable {
        objectName: "statsTable"
        y: header.height
        width: parent.width
        height: parent.height - header.height
        visible: view.page.tableShown
        model: view.page.rows
    }
}
