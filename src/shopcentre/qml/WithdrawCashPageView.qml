import QtQuick
import QtQuick.Controls
import ShopApp
import ShopCentre

// The withdrawal page: the withdrawable figure, the amount field, the notice and "确认提现".
ScreenView {
    id: view

    readonly property WithdrawCashPage page: view.screen as WithdrawCashPage
    readonly property bool small: page.iphoneCC === 4

    // A tap anywhere takes the keyboard away.
    MouseArea {
        anchors.fill: parent
        onClicked: view.page.dismissKeyboard()
    }
    Connections {
        target: view.page
        function onKeyboardDismissed() {
            amountField.focus = false
        }
    }

    Rectangle {
        id: band
        width: view.width
        height: view.small ? 39 : 45
        color: "white"
        // Plain text runs: the figure is never read as markup.
        Row {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            component Run: Text {
                textFormat: Text.PlainText
                font.pixelSize: view.small ? 16 : 18
                color: "#333333"
            }
            Run {
                text: "可提现金额:"
            }
            Run {
                objectName: "balanceRun"
                text: " " + view.page.balance
                color: KmrLayout.accent
            }
            Run {
                text: " 元"
            }
        }
    }

    TextField {
        id: amountField
        objectName: "amountField"
        y: band.height + 1
        width: view.width
        height: view.small ? 38 : 44
        leftPadding: 14
        placeholderText: "请输入提现金额"
        placeholderTextColor: "#999999"
        font.pixelSize: view.small ? 14 : 16
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        background: Rectangle {
            color: "white"
        }
        text: view.page.amount
        onTextEdited: view.page.amount = text
        onAccepted: focus = false
    }

    Rectangle {
        y: amountField.y + amountField.height + (view.small ? 10 : 12)
        width: view.width
        height: view.page.noticeHeight
        color: "white"
        Column {
            x: 14
            y: 10
            width: parent.width - 28
            spacing: 20
            Text {
                width: parent.width
                text: "每日可提现一次，将在3到10个工作日内退回金额"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize * 1.2 + 5
                font.pixelSize: view.small ? 14 : 16
                color: "#333333"
            }
            Text {
                width: parent.width
                text: "银行处理可能有些延时，具体以账号对到账时间为准。由于余额可能有多个支付来源，提现时也会对应分多笔到账"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize * 1.2 + 10
                font.pixelSize: view.small ? 14 : 16
                color: "#666666"
            }
        }
    }

    ActionButtonView {
        button: view.page.submitBtn
    }
}
