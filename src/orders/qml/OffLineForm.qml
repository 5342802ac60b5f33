import QtQuick
import QtQuick.Controls
import ShopApp
import ShopOrders

// The off-line order form: the courier line, phone, amount with the "垫付货款" toggle, address,
// remark and "发单", the rows white on the screen's background with 1-point gaps.
Item {
    id: form

    required property OffLineView off
    readonly property bool small: KmrLayout.small
    readonly property real rowHeight: small ? 35 : 43

    height: off.faBtn.frame.y + off.faBtn.frame.height + 20

    Rectangle {
        objectName: "courierLine"
        width: parent.width
        height: form.small ? 37 : 42
        color: "white"
        Text {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            text: form.off.courierText
            textFormat: Text.PlainText
            color: Qt.rgba(28 / 255, 28 / 255, 43 / 255, 1)
            font.pixelSize: form.small ? 14 : 16
        }
        Image {
            x: parent.width - 20
            anchors.verticalCenter: parent.verticalCenter
            width: form.small ? 6 : 10
            height: form.small ? 10 : 17
            source: KmrLayout.image("ic_xzpsy")
            sourceSize: Qt.size(20, 34)
        }
        MouseArea {
            anchors.fill: parent
            onClicked: form.off.selectCouriers()
        }
    }
    OrderField {
        objectName: "phoneText"
        rowY: form.small ? 40 : 50
        rowHeight: form.rowHeight
        placeholderText: "手机号码"
        inputMethodHints: Qt.ImhDialableCharactersOnly
        text: form.off.phone
        onTextEdited: form.off.phone = text
    }
    OrderField {
        id: money
        objectName: "moneyText"
        rowY: form.small ? 76 : 94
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
        color: form.off.dianTag === 1 ? Qt.rgba(253 / 255, 135 / 255, 77 / 255, 1)
                                      : Qt.rgba(218 / 255, 219 / 255, 220 / 255, 1)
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
    OrderField {
        objectName: "addressText"
        rowY: form.small ? 112 : 138
        rowHeight: form.rowHeight
        placeholderText: "送货地址"
        text: form.off.address
        onTextEdited: form.off.address = text
        // The done key sends; leaving the field does not.
        onAccepted: form.off.textFieldShouldReturn("address")
    }
    OrderField {
        objectName: "markText"
        rowY: form.small ? 148 : 182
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
