import QtQuick
import ShopApp
import ShopOrders

// One order row, 187 points high: the state column, the order number with the cancel icon, four
// text lines, the collect mark, the platform badge and the action button, and the address band. What
// it shows and where comes from the row's roles "cell" and "frame"; its taps go to the list that
// shows it (the order list's view or the search results), which offers rowClick, clickCancle,
// clickBtn and reTryBtn.
Item {
    id: row

    required property int index
    required property var order_id
    required property orderListCell cell
    required property kmrTableFrame frame
    required property QtObject listView
    required property int tab

    readonly property string orderId: order_id === undefined || order_id === null ? "" : String(order_id)
    readonly property color lineColor: Qt.rgba(128 / 255, 128 / 255, 128 / 255, 1)

    width: ListView.view ? ListView.view.width : frame.bottomView.width
    height: 187

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(229 / 255, 230 / 255, 231 / 255, 1)
    }
    // A tap anywhere else opens the detail.
    MouseArea {
        anchors.fill: parent
        onClicked: row.listView.rowClick(row.tab, row.index, row.orderId)
    }

    // A line of text centred on its frame: the frame's height is the measured line, which may be
    // less than the height the font draws its line in.
    component Label: Text {
        property rect frame
        x: frame.x
        y: frame.y + (frame.height - implicitHeight) / 2
        width: frame.width
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    // The state column.
    Rectangle {
        x: row.frame.leftView.x
        y: row.frame.leftView.y
        width: row.frame.leftView.width
        height: row.frame.leftView.height
        color: "white"

        Image {
            x: row.frame.leftImageView.x
            y: row.frame.leftImageView.y
            width: row.frame.leftImageView.width
            height: row.frame.leftImageView.height
            source: row.cell.stateImage === "" ? "" : KmrLayout.image(row.cell.stateImage)
            sourceSize: Qt.size(width * 2, height * 2)
        }
        Label {
            frame: row.frame.leftLabelView
            text: row.cell.stateTitle
            font.pixelSize: 12
            color: Qt.rgba(51 / 255, 51 / 255, 51 / 255, 1)
        }
    }

    // The right block.
    Rectangle {
        x: row.frame.rightTopView.x
        y: row.frame.rightTopView.y
        width: row.frame.rightTopView.width
        height: row.frame.rightTopView.height
        color: "white"

        Label {
            objectName: "orderNumber"
            frame: row.frame.rightLabelView
            text: row.cell.orderNumber
            font.pixelSize: 14
            color: Qt.rgba(28 / 255, 28 / 255, 43 / 255, 1)
        }
        Item {
            objectName: "cancel"
            x: row.frame.rightImagelView.x
            y: row.frame.rightImagelView.y
            width: row.frame.rightImagelView.width
            height: row.frame.rightImagelView.height
            visible: row.cell.cancelShown
            Image {
                anchors.centerIn: parent
                width: 16
                height: 16
                source: KmrLayout.image("ic_quxiao")
                sourceSize: Qt.size(32, 32)
            }
            MouseArea {
                anchors.fill: parent
                onClicked: row.listView.clickCancle(row.tab, row.index, row.orderId)
            }
        }
        Image {
            x: row.frame.xian.x
            y: row.frame.xian.y
            width: row.frame.xian.width
            height: Math.max(1, row.frame.xian.height)
            source: KmrLayout.image("line_x")
            fillMode: Image.Stretch
        }
        Label {
            frame: row.frame.labelTimeView
            text: row.cell.timeText
            font.pixelSize: 12
            color: row.lineColor
        }
        Label {
            frame: row.frame.labelPhoneView
            text: row.cell.phoneText
            font.pixelSize: 12
            color: row.lineColor
        }
        Label {
            frame: row.frame.labelMoneyView
            text: row.cell.moneyText
            font.pixelSize: 12
            color: row.lineColor
        }
        Label {
            frame: row.frame.labelIDView
            text: row.cell.platformNumberText
            font.pixelSize: 12
            color: row.lineColor
        }
        Image {
            x: row.frame.isDaiView.x
            y: row.frame.isDaiView.y
            width: row.frame.isDaiView.width
            height: row.frame.isDaiView.height
            visible: row.cell.collectShown
            source: KmrLayout.image("ic_d")
            sourceSize: Qt.size(26, 26)
        }
        Image {
            objectName: "badge"
            x: row.frame.platView.x
            y: row.frame.platView.y
            width: row.frame.platView.width
            height: row.frame.platView.height
            visible: row.cell.badgeShown && row.cell.badgeImage !== ""
            source: row.cell.badgeImage === "" ? "" : KmrLayout.image(row.cell.badgeImage)
            sourceSize: Qt.size(26, 26)
            Text {
                anchors.centerIn: parent
                text: row.cell.badgeLetter
                textFormat: Text.PlainText
                font.pixelSize: 9
                color: Qt.rgba(32 / 255, 167 / 255, 227 / 255, 1)
            }
        }
        Rectangle {
            objectName: "actionButton"
            x: row.frame.zhuiBtnView.x
            y: row.frame.zhuiBtnView.y
            width: row.frame.zhuiBtnView.width
            height: row.frame.zhuiBtnView.height
            radius: 6
            visible: row.cell.button !== 0
            color: row.cell.buttonColor
            Text {
                anchors.centerIn: parent
                text: row.cell.buttonTitle
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (row.cell.button === 1)
                        row.listView.clickBtn(row.tab, row.index, row.orderId)
                    else
                        row.listView.reTryBtn(row.tab, row.index, row.orderId)
                }
            }
        }
    }

    // The address band.
    Rectangle {
        x: row.frame.bottomView.x
        y: row.frame.bottomView.y
        width: row.frame.bottomView.width
        height: row.frame.bottomView.height
        color: "white"
        Image {
            x: row.frame.bottomImageView.x
            y: row.frame.bottomImageView.y
            width: row.frame.bottomImageView.width
            height: row.frame.bottomImageView.height
            source: KmrLayout.image("ic_shdz")
            sourceSize: Qt.size(20, 26)
        }
        Label {
            frame: row.frame.bottomLabelView
            text: row.cell.address
            font.pixelSize: 13
            color: row.lineColor
        }
    }
}
