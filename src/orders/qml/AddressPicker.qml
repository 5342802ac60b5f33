import QtQuick
import ShopApp
import ShopOrders

// The address picker of the off-line form: a card over the dimmed screen, the addresses known for the
// phone scrolling above a fixed bar with "取消" and "确定", the chosen one marked.
Rectangle {
    id: root

    required property OffLineView off

    objectName: "picker"
    visible: root.off.picker !== null
    color: Qt.rgba(0, 0, 0, 0.5)
    MouseArea {
        anchors.fill: parent
    }
    Rectangle {
        id: card
        readonly property AddressAlertPage picker: root.off.picker
        readonly property real cardWidth: root.width - 80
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
            font.pixelSize: KmrLayout.small ? 11 : 13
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
                    font.pixelSize: KmrLayout.small ? 11 : 13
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
