import QtQuick
import ShopApp
import ShopOrders

// The order list's content: the strip of the three tab buttons over the three groups side by side;
// the current group slides into view. C++ decides which tab is current, which dots show and what
// each group holds; this only mirrors it and reports taps and pulls.
Item {
    id: pane

    required property OrderListView listView

    readonly property var titles: ["待处理", "已完成", "已取消"]
    readonly property color stripColor: Qt.rgba(253 / 255, 249 / 255, 245 / 255, 1)
    readonly property color currentTitleColor: Qt.rgba(254 / 255, 124 / 255, 59 / 255, 1)
    readonly property color listBackground: Qt.rgba(229 / 255, 230 / 255, 231 / 255, 1)

    Rectangle {
        id: strip
        width: pane.width
        height: 40
        color: pane.stripColor

        Repeater {
            model: 3
            delegate: Item {
                id: tabButton
                required property int index
                objectName: "tab" + index
                x: pane.width * index / 3 + pane.width / 6 - 50
                y: 5
                width: 100
                height: 30

                Text {
                    id: tabTitle
                    anchors.centerIn: parent
                    text: pane.titles[tabButton.index]
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: pane.listView.currentTab === tabButton.index ? pane.currentTitleColor : "black"
                }
                // The red dot above the right end of the title.
                Image {
                    objectName: "dot"
                    x: tabTitle.x + tabTitle.width + 1
                    y: tabTitle.y - 3
                    width: 5
                    height: 5
                    source: KmrLayout.image("ic_bbgx_red")
                    visible: tabButton.index === 0 ? pane.listView.pendingDot
                                                   : tabButton.index === 1 && pane.listView.finishedDot
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: pane.listView.btnClick(tabButton.index)
                }
            }
        }
    }

    Item {
        id: groups
        y: 45
        width: pane.width
        height: pane.height - 45
        clip: true

        Row {
            x: -pane.listView.currentTab * groups.width
            Behavior on x {
                NumberAnimation {
                    duration: 250
                    easing.type: Easing.OutCubic
                }
            }

            Repeater {
                model: [pane.listView.leftData, pane.listView.middleData, pane.listView.rightData]
                delegate: Rectangle {
                    id: groupPage
                    required property var modelData
                    required property int index
                    width: groups.width
                    height: groups.height
                    color: pane.listBackground

                    PagedListView {
                        objectName: "group" + groupPage.index
                        anchors.fill: parent
                        pages: groupPage.modelData
                        emptyTextColor: Qt.rgba(206 / 255, 206 / 255, 206 / 255, 1)
                        delegate: OrderListCell {
                            listView: pane.listView
                            tab: groupPage.index
                        }
                    }
                }
            }
        }
    }
}
