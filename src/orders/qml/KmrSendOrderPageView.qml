import QtQuick
import QtQuick.Controls
import ShopApp
import ShopOrders

// The send-orders tab: today's count in the orange band, then either the platform strip over the
// batch rows with "发单", or the off-line order form; the address picker over the form when the
// phone has several addresses. (The "完成" bar over the keyboard is the home's.)
ScreenView {
    id: view

    readonly property KmrSendOrderPage page: view.screen as KmrSendOrderPage
    readonly property bool small: KmrLayout.small
    readonly property color accent: Qt.rgba(253 / 255, 135 / 255, 77 / 255, 1)
    readonly property color dark: Qt.rgba(28 / 255, 28 / 255, 43 / 255, 1)
    readonly property color grey: Qt.rgba(229 / 255, 230 / 255, 231 / 255, 1)
    readonly property real bandHeight: small ? 70 : 85

    // A tap on the background ends editing in the form.
    MouseArea {
        anchors.fill: parent
        onClicked: view.forceActiveFocus()
    }

    // Today's count.
    Rectangle {
        width: view.width
        height: view.bandHeight
        color: view.accent
        Text {
            id: count
            objectName: "orderCount"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 3
            text: view.page.orderCount
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: view.small ? 40 : 50
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            text: "今日发单"
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: view.small ? 10 : 12
        }
    }

    // The platform mode: the strip and the rows. The modes are built the first time they show (once
    // the shop has come) and kept.
    Loader {
        readonly property bool shown: view.page.modesBuilt && !view.page.switchPage
        property bool seen: false
        y: view.bandHeight
        width: view.width
        height: view.height - view.bandHeight
        visible: shown
        active: shown || seen
        onShownChanged: if (shown) seen = true
        sourceComponent: Item {
            objectName: "platformMode"

            Rectangle {
                id: strip
                width: parent.width
                height: view.small ? 39 : 44
                color: view.grey
                Flickable {
                    id: stripScroll
                    anchors.fill: parent
                    contentWidth: tabs.count * tabWidth
                    flickableDirection: Flickable.HorizontalFlick
                    clip: true
                    readonly property int tabWidth: view.page.platView.tabWidth(strip.width, tabs.count)

                    Repeater {
                        id: tabs
                        model: view.page.platView.titles
                        delegate: Item {
                            required property string modelData
                            required property int index
                            objectName: "platform" + index
                            x: index * stripScroll.tabWidth
                            width: stripScroll.tabWidth
                            height: strip.height - 3
                            Text {
                                anchors.centerIn: parent
                                text: parent.modelData
                                textFormat: Text.PlainText
                                font.pixelSize: 15
                                color: view.page.platView.lineTag === parent.index ? view.accent : view.dark
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: view.page.platView.butClick(parent.index)
                            }
                        }
                    }
                    Rectangle {
                        visible: tabs.count > 0
                        x: view.page.platView.lineTag * stripScroll.tabWidth
                        y: strip.height - 4
                        width: stripScroll.tabWidth
                        height: 3
                        color: view.accent
                        Behavior on x {
                            NumberAnimation {
                                duration: 200
                            }
                        }
                    }
                }
            }

            ListView {
                id: rows
                objectName: "rows"
                y: strip.height
                width: parent.width
                height: parent.height - strip.height
                clip: true
                model: view.page.listView.rows
                readonly property real rowHeight: view.small ? 95 : 105
                delegate: SwipeDelegate {
                    id: row
                    required property int index
                    required property string orderId
                    required property string orderMoney
                    required property int isDai
                    width: rows.width
                    height: rows.rowHeight
                    padding: 0
                    background: Rectangle {
                        color: view.grey
                    }
                    swipe.right: Rectangle {
                        width: 80
                        height: row.height
                        anchors.right: parent.right
                        color: "#ff3b30"
                        Text {
                            anchors.centerIn: parent
                            text: "删除"
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 15
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: view.page.listView.deleteRow(row.index)
                        }
                    }
                    contentItem: Item {
                        readonly property bool narrow: view.small
                        OrderField {
                            objectName: "orderId"
                            rowY: 10
                            rowHeight: parent.narrow ? 37 : 42
                            placeholderText: "订单号"
                            inputMethodHints: Qt.ImhDialableCharactersOnly
                            text: row.orderId
                            onTextEdited: view.page.listView.setOrderId(row.index, text)
                        }
                        OrderField {
                            objectName: "orderMoney"
                            rowY: parent.narrow ? 48 : 53
                            rowHeight: parent.narrow ? 37 : 42
                            placeholderText: "订单金额"
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            text: row.orderMoney
                            onTextEdited: view.page.listView.setOrderMoney(row.index, text)
                        }
                        Rectangle {
                            objectName: "collect"
                            x: parent.width - 38
                            y: parent.narrow ? 15 : 17
                            width: 28
                            height: 29
                            radius: 3
                            color: row.isDai === 1 ? view.accent : Qt.rgba(218 / 255, 219 / 255, 220 / 255, 1)
                            Text {
                                anchors.centerIn: parent
                                text: "代收"
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: 10
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: view.page.listView.IsCollect(row.index)
                            }
                        }
                    }
                }
                footer: Item {
                    width: rows.width
                    height: view.small ? 110 : 120
                    ActionButtonView {
                        objectName: "sendBtn"
                        button: view.page.listView.sendBtn
                    }
                }
            }
        }
    }

    // The off-line mode: the form.
    Loader {
        readonly property bool shown: view.page.modesBuilt && view.page.switchPage
        property bool seen: false
        y: view.bandHeight
        width: view.width
        visible: shown
        active: shown || seen
        onShownChanged: if (shown) seen = true
        sourceComponent: OffLineForm {
            objectName: "offLineMode"
            off: view.page.offLineView
        }
    }

    // Built while it shows.
    Loader {
        anchors.fill: parent
        active: view.page.offLineView.picker !== null
        sourceComponent: AddressPicker {
            off: view.page.offLineView
        }
    }
}
