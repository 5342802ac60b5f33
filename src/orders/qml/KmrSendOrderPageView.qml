import QtQuick
import QtQuick.Controls
import ShopApp
import ShopOrders

// The send-orders tab: today's count in the orange band, then either the platform strip over the
// batch rows with "发单", or the off-line order form; the address picker over the form when the
// phone has several addresses; the "完成" bar over a 216-point keyboard.
ScreenView {
    id: view

    readonly property KmrSendOrderPage page: view.screen as KmrSendOrderPage
    readonly property bool small: KmrLayout.small
    readonly property color accent: Qt.rgba(253 / 255, 135 / 255, 77 / 255, 1)
    readonly property color dark: Qt.rgba(28 / 255, 28 / 255, 43 / 255, 1)
    readonly property color grey: Qt.rgba(229 / 255, 230 / 255, 231 / 255, 1)
    readonly property real bandHeight: small ? 70 : 85
    readonly property real fieldFont: small ? 14 : 16

    // A tap on the background ends editing in the form.
    MouseArea {
        anchors.fill: parent
        onClicked: view.forceActiveFocus()
    }

    Connections {
        target: Qt.inputMethod
        function onVisibleChanged() {
            view.page.keyboardChanged(Qt.inputMethod.visible, Qt.inputMethod.keyboardRectangle.height)
        }
        function onKeyboardRectangleChanged() {
            view.page.keyboardChanged(Qt.inputMethod.visible, Qt.inputMethod.keyboardRectangle.height)
        }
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

    component Field: TextField {
        property real rowY
        property real rowHeight
        x: 0
        y: rowY
        width: parent ? parent.width : 0
        height: rowHeight
        leftPadding: 10
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: view.fieldFont
        color: view.dark
        placeholderTextColor: "#c2c2c2"
        background: Rectangle {
            color: "white"
        }
    }

    // The platform mode: the strip and the rows.
    Item {
        objectName: "platformMode"
        y: view.bandHeight
        width: view.width
        height: view.height - view.bandHeight
        visible: view.page.modesBuilt && !view.page.switchPage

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
                    Field {
                        objectName: "orderId"
                        rowY: 10
                        rowHeight: parent.narrow ? 37 : 42
                        placeholderText: "订单号"
                        inputMethodHints: Qt.ImhDialableCharactersOnly
                        text: row.orderId
                        onTextEdited: view.page.listView.setOrderId(row.index, text)
                    }
                    Field {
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
                    button: view.page.listView.sendBtn
                }
            }
        }
    }

    // The off-line mode: the form.
    Item {
        id: form
        objectName: "offLineMode"
        readonly property OffLineView off: view.page.offLineView
        readonly property real rowHeight: view.small ? 35 : 43
        y: view.bandHeight
        width: view.width
        height: 380
        visible: view.page.modesBuilt && view.page.switchPage

        Rectangle {
            objectName: "courierLine"
            width: parent.width
            height: view.small ? 37 : 42
            color: "white"
            Text {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                text: form.off.courierText
                textFormat: Text.PlainText
                color: view.dark
                font.pixelSize: view.fieldFont
            }
            Image {
                x: parent.width - 20
                anchors.verticalCenter: parent.verticalCenter
                width: view.small ? 6 : 10
                height: view.small ? 10 : 17
                source: KmrLayout.image("ic_xzpsy")
                sourceSize: Qt.size(20, 34)
            }
            MouseArea {
                anchors.fill: parent
                onClicked: form.off.selectCouriers()
            }
        }
        Field {
            objectName: "phoneText"
            rowY: view.small ? 40 : 50
            rowHeight: form.rowHeight
            placeholderText: "手机号码"
            inputMethodHints: Qt.ImhDialableCharactersOnly
            text: form.off.phone
            onTextEdited: form.off.phone = text
        }
        Field {
            id: money
            objectName: "moneyText"
            rowY: view.small ? 76 : 94
            rowHeight: form.rowHeight
            rightPadding: 80
            placeholderText: "订单金额"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            text: form.off.money
            onTextEdited: form.off.money = text
        }
        Rectangle {
            objectName: "dianBtn"
            x: form.width - 70
            y: money.y + form.rowHeight / 6
            width: 60
            height: form.rowHeight * 2 / 3
            radius: 3
            color: form.off.dianTag === 1 ? view.accent : Qt.rgba(218 / 255, 219 / 255, 220 / 255, 1)
            Text {
                anchors.centerIn: parent
                text: "垫付货款"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 10
            }
            MouseArea {
                anchors.fill: parent
                onClicked: form.off.daiClick()
            }
        }
        Field {
            objectName: "addressText"
            rowY: view.small ? 112 : 138
            rowHeight: form.rowHeight
            placeholderText: "送货地址"
            text: form.off.address
            onTextEdited: form.off.address = text
            // The done key sends; leaving the field does not.
            onAccepted: form.off.textFieldShouldReturn("address")
        }
        Field {
            objectName: "markText"
            rowY: view.small ? 148 : 182
            rowHeight: form.rowHeight
            placeholderText: "备注(选填)"
            text: form.off.mark
            onTextEdited: form.off.mark = text
            onAccepted: form.off.textFieldShouldReturn("mark")
        }
        ActionButtonView {
            button: form.off.faBtn
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: form.off.busy
            visible: running
        }
    }

    // The address picker: a card over a dimmed screen, the addresses scrolling above a fixed bar.
    Rectangle {
        objectName: "picker"
        anchors.fill: parent
        visible: view.page.offLineView.picker !== null
        color: Qt.rgba(0, 0, 0, 0.5)
        MouseArea {
            anchors.fill: parent
        }
        Rectangle {
            id: card
            readonly property AddressAlertPage picker: view.page.offLineView.picker
            readonly property real cardWidth: view.width - 80
            anchors.centerIn: parent
            width: cardWidth
            height: 35 + Math.min(160, addresses.contentHeight) + 40
            radius: 6
            color: "white"
            Text {
                x: 15
                y: 4
                height: 30
                verticalAlignment: Text.AlignVCenter
                text: "送货地址"
                textFormat: Text.PlainText
                font.pixelSize: view.small ? 11 : 13
            }
            ListView {
                id: addresses
                y: 35
                width: card.cardWidth
                height: Math.min(160, contentHeight)
                clip: true
                model: card.picker ? card.picker.array : []
                delegate: Item {
                    required property string modelData
                    required property int index
                    width: addresses.width
                    height: 40
                    Text {
                        x: 13
                        y: 1
                        width: card.cardWidth - 40 - 13
                        height: 38
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        text: parent.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: view.small ? 11 : 13
                    }
                    Image {
                        x: card.cardWidth - 40
                        y: 8
                        width: 23
                        height: 23
                        source: KmrLayout.image(card.picker && card.picker.row === parent.index ? "ic_xzzf_s"
                                                                                                 : "ic_xzzf")
                        sourceSize: Qt.size(46, 46)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: card.picker.chooseRow(parent.index)
                    }
                }
            }
            Item {
                y: card.height - 40
                width: card.cardWidth
                height: 40
                Rectangle {
                    width: parent.width
                    height: 0.5
                    color: Qt.rgba(227 / 255, 227 / 255, 227 / 255, 1)
                }
                Rectangle {
                    x: parent.width / 2
                    width: 0.5
                    height: parent.height
                    color: Qt.rgba(227 / 255, 227 / 255, 227 / 255, 1)
                }
                Repeater {
                    model: ["取消", "确定"]
                    delegate: Text {
                        required property string modelData
                        required property int index
                        x: index * card.cardWidth / 2
                        y: 0.5
                        width: card.cardWidth / 2
                        height: 39.5
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        MouseArea {
                            anchors.fill: parent
                            onClicked: card.picker.closePage(parent.index + 1)
                        }
                    }
                }
            }
        }
    }

    // "完成" above a 216-point keyboard.
    Rectangle {
        objectName: "keyboardBar"
        visible: view.page.keyboardBarShown
        y: view.height - Qt.inputMethod.keyboardRectangle.height - 50
        width: view.width
        height: 50
        color: "white"
        Rectangle {
            width: parent.width
            height: 0.5
            color: Qt.rgba(215 / 255, 215 / 255, 215 / 255, 1)
        }
        Text {
            x: parent.width * 2 / 3 + 2.5
            width: parent.width / 3 - 2.5
            height: 49
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: "完成"
            textFormat: Text.PlainText
            font.pixelSize: 16
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    Qt.inputMethod.hide()
                    view.forceActiveFocus()
                    view.page.finishAction()
                }
            }
        }
    }
}
