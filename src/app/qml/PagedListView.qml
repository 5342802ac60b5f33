import QtQuick
import QtQuick.Controls
import ShopApp

// A list that mirrors a PagedList: its rows, the pull-down refresher above them, the pull-up
// refresher below them while it is attached, and the empty text. It reports the user's pulls to the
// list and never loads anything itself. The delegate comes from the view that uses it.
ListView {
    id: list

    required property PagedList pages
    // How far a pull must go before letting go starts a refresh.
    property real pullDistance: 60
    property color emptyTextColor: "#c2c2c2"

    model: pages.model
    clip: true
    boundsBehavior: Flickable.DragAndOvershootBounds
    boundsMovement: Flickable.StopAtBounds

    readonly property bool pulledDown: verticalOvershoot < -pullDistance
    readonly property bool pulledUp: verticalOvershoot > pullDistance
    // Whether the pull-up refresher is on screen: below the rows it changes nothing a shop sees, so
    // its label and spinner stay still while pages load out of sight.
    readonly property bool footerInView: footerItem !== null && footerItem.height > 0
                                         && footerItem.y < contentY + height

    onDragEnded: {
        if (pulledDown && !pages.headerRefreshing)
            pages.pullDown()
        else if (pulledUp && pages.footerAttached)
            pages.pullUp()
    }

    component RefresherLabel: Row {
        property bool running
        property string text
        spacing: 8
        BusyIndicator {
            width: 24
            height: 24
            running: parent.running
            visible: running
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: parent.text
            textFormat: Text.PlainText
            color: "#999999"
            font.pixelSize: 13
        }
    }

    // The pull-down refresher: follows the pull, and stays while page 1 loads.
    header: Item {
        width: list.width
        height: list.pages.headerRefreshing ? 44 : 0
        RefresherLabel {
            anchors.horizontalCenter: parent.horizontalCenter
            y: list.pages.headerRefreshing ? 10 : Math.min(0, list.verticalOvershoot + 10) - 34
            visible: list.pages.headerRefreshing || list.verticalOvershoot < 0
            running: list.pages.headerRefreshing
            text: list.pages.headerRefreshing ? "正在刷新..." : list.pulledDown ? "松开立即刷新" : "下拉可以刷新"
        }
    }

    // The pull-up refresher, while a further page exists.
    footer: Item {
        width: list.width
        height: list.pages.footerAttached || list.pages.footerRefreshing ? 44 : 0
        visible: height > 0
        RefresherLabel {
            anchors.centerIn: parent
            running: list.footerInView && list.pages.footerRefreshing
            text: !list.footerInView ? "" : list.pages.footerRefreshing ? "正在加载..."
                                          : list.pulledUp ? "松开立即加载" : "上拉加载更多"
        }
    }

    Text {
        objectName: "emptyText"
        parent: list
        anchors.centerIn: parent
        visible: list.pages.emptyShown
        text: list.pages.emptyText
        textFormat: Text.PlainText
        color: list.emptyTextColor
        font.pixelSize: 16
    }
}
