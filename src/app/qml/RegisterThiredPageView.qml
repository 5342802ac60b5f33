import QtQuick
import QtQuick.Controls
import ShopApp

// The shop-details step: five fields and the shop-type row on white, and "下一步".
ScreenView {
    id: view

    readonly property RegisterThiredPage page: view.screen as RegisterThiredPage

    MouseArea {
        anchors.fill: parent
        onClicked: view.page.backgroundTap()
    }
    Connections {
        target: view.page
        function onKeyboardDismissed() {
            for (const field of [nameField, contactField, phoneField, addressField, sumField])
                field.focus = false
        }
    }

    component DetailField: RegisterField {
        width: view.width
        height: 44
        leftPadding: 14
    }
    component Line: Rectangle {
        x: 14
        width: view.width - 14
        height: 0.5
        color: "#e3e3e3"
    }

    Rectangle {
        y: 10
        width: view.width
        height: 6 * 44
        color: "white"

        DetailField {
            id: nameField
            objectName: "shopName"
            y: 0
            placeholderText: "店铺名称"
            text: view.page.shopName
            onTextEdited: view.page.shopName = text
        }
        Line { y: 43.5 }
        DetailField {
            id: contactField
            objectName: "shopContact"
            y: 44
            placeholderText: "店铺联系人"
            text: view.page.shopContact
            onTextEdited: view.page.shopContact = text
        }
        Line { y: 87.5 }
        DetailField {
            id: phoneField
            objectName: "shopPhone"
            y: 88
            placeholderText: "联系电话"
            inputMethodHints: Qt.ImhDialableCharactersOnly
            text: view.page.shopPhone
            onTextEdited: view.page.shopPhone = text
        }
        Line { y: 131.5 }
        DetailField {
            id: addressField
            objectName: "shopAddress"
            y: 132
            placeholderText: "店铺地址"
            text: view.page.shopAddress
            onTextEdited: view.page.shopAddress = text
        }
        Line { y: 175.5 }
        DetailField {
            id: sumField
            objectName: "orderSum"
            y: 176
            placeholderText: "日均单量"
            inputMethodHints: Qt.ImhDigitsOnly
            text: view.page.orderSum
            onTextEdited: view.page.orderSum = text
        }
        Line { y: 219.5 }

        // The shop-type row: a tap opens the list of types.
        Item {
            objectName: "shopType"
            y: 220
            width: view.width
            height: 44

            Text {
                x: 14
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                text: "商家类型"
                textFormat: Text.PlainText
                color: Qt.rgba(193 / 255, 194 / 255, 195 / 255, 1)
                font.pixelSize: 15
                visible: view.page.label === ""
            }
            Text {
                objectName: "label"
                x: 0
                width: parent.width - 40
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                leftPadding: 12
                text: view.page.label
                textFormat: Text.PlainText
                color: "#333333"
                font.pixelSize: 15
                elide: Text.ElideRight
            }
            Image {
                x: parent.width - 14 - width
                anchors.verticalCenter: parent.verticalCenter
                source: KmrLayout.image("ic_right_arrow")
            }
            MouseArea {
                anchors.fill: parent
                onClicked: view.page.selectShopType()
            }
        }
    }

    ActionButtonView {
        button: view.page.sumbit
    }
}
