import QtQuick
import QtQuick.Controls
import ShopApp
import ShopCentre

// The top-up page: the quick amounts, the amount field, the two payment services and "确认充值".
ScreenView {
    id: view

    readonly property RechargePage page: view.screen as RechargePage
    readonly property bool small: page.iphoneCC === 4
    readonly property int rowHeight: small ? 50 : 60
    readonly property int captionHeight: small ? 37 : 43
    readonly property int fontSize: small ? 14 : 16

    Connections {
        target: view.page
        function onKeyboardDismissed() {
            amountField.focus = false
        }
    }

    Flickable {
        id: scroll
        anchors.fill: parent
        contentWidth: width
        contentHeight: height + 30
        boundsBehavior: Flickable.DragOverBounds
        onMovementStarted: view.page.dismissKeyboard()

        // A tap on the page takes the keyboard away.
        MouseArea {
            width: scroll.contentWidth
            height: scroll.contentHeight
            onClicked: view.page.dismissKeyboard()
        }

        Rectangle {
            id: caption
            width: view.width
            height: view.captionHeight
            color: "white"
            Text {
                textFormat: Text.PlainText
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                text: "快速选择"
                color: "#333333"
                font.pixelSize: view.fontSize
            }
        }

        Grid {
            id: quick
            y: caption.height + 1
            columns: 4
            spacing: 1
            Repeater {
                model: view.page.array
                delegate: Rectangle {
                    id: quickButton
                    required property int index
                    required property string modelData
                    readonly property bool selected: view.page.int_wz === index + 1
                    objectName: "quick" + (index + 1)
                    width: (view.width - 3) / 4
                    height: view.rowHeight
                    color: selected ? "#fff6f1" : "white"
                    Text {
                        anchors.centerIn: parent
                        text: quickButton.modelData
                        textFormat: Text.PlainText
                        color: quickButton.selected ? "#f37d2c" : "#333333"
                        font.pixelSize: view.fontSize
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: view.page.clickBtn(quickButton.index + 1)
                    }
                }
            }
        }

        TextField {
            id: amountField
            objectName: "amountField"
            y: quick.y + quick.height + 1
            width: view.width
            height: view.rowHeight
            leftPadding: 14
            placeholderText: "手动输入充值金额"
            placeholderTextColor: "#999999"
            color: "#333333"
            font.pixelSize: view.fontSize
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            background: Rectangle {
                color: "white"
            }
            text: view.page.fieldText
            onActiveFocusChanged: {
                if (activeFocus)
                    view.page.textstartChange()
            }
            // Only the shop's own typing sets the amount, not the page emptying the field.
            onTextEdited: view.page.textChange(text)
            onAccepted: view.page.dismissKeyboard()
        }

        Rectangle {
            id: payCaption
            visible: !view.small
            y: amountField.y + amountField.height + 18
            width: view.width
            height: 43
            color: "white"
            Text {
                textFormat: Text.PlainText
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                text: "选择支付方式"
                color: "#333333"
                font.pixelSize: 16
            }
        }

        Column {
            y: view.small ? amountField.y + amountField.height + 7 : payCaption.y + payCaption.height + 1
            spacing: 1
            Repeater {
                model: [
                    {
                        "tag": 1,
                        "icon": "zhifu",
                        "name": "支付宝",
                        "id": "2"
                    },
                    {
                        "tag": 2,
                        "icon": "ic_weixin",
                        "name": "微信",
                        "id": "3"
                    }
                ]
                delegate: Rectangle {
                    id: payRow
                    required property var modelData
                    objectName: "payRow" + modelData.tag
                    width: view.width
                    height: view.small ? 54 : 58
                    color: "white"
                    Image {
                        x: 14
                        width: 30
                        height: 30
                        anchors.verticalCenter: parent.verticalCenter
                        source: KmrLayout.image(payRow.modelData.icon)
                    }
                    Column {
                        x: 58
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            text: payRow.modelData.name
                            color: "#333333"
                            font.pixelSize: 14
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: "推荐" + payRow.modelData.name + "用户使用"
                            color: "#999999"
                            font.pixelSize: 12
                        }
                    }
                    Image {
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 23
                        source: KmrLayout.image(view.page.payment_id === payRow.modelData.id ? "ic_xzzf_s" : "ic_xzzf")
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: view.page.selectzfBtn(payRow.modelData.tag)
                    }
                }
            }
        }

        ActionButtonView {
            button: view.page.sureBtn
        }
    }
}
