import QtQuick
import ShopApp
import ShopOrders

// One order row, 187 points high: the state column, the order number with the cancel icon, four
// text lines, the collect mark, the platform badge and the action button, and the address band. What
// it shows comes from the order model's roles (OrderListCell::roleNames()); where each part stands
// comes from the role "frame", whose rectangles the row's FrameLayout gives to the items named after
// them. Its taps go to the list that shows it (the order list's view or the search results), which
// offers rowClick, clickCancle, clickBtn and reTryBtn.
FrameLayout {
    id: row

    required frame
    required property int index
    required property string orderId
    required property string stateTitle
    required property string stateSource
    required property string orderNumber
    required property bool cancelShown
    required property string timeText
    required property string phoneText
    required property string moneyText
    required property string platformNumberText
    required property int button
    required property string buttonTitle
    required property color buttonColor
    required property bool collectShown
    required property string badgeSource
    required property string badgeLetter
    required property string addressText
    required property QtObject listView
    required property int tab

    width: ListView.view ? ListView.view.width : 0
    height: 187

    Rectangle {
        anchors.fill: parent
        color: "#e5e6e7"
    }
    // A tap anywhere else opens the detail.
    MouseArea {
        anchors.fill: parent
        onClicked: row.listView.rowClick(row.tab, row.index, row.orderId)
    }

    // A line of text centred on its frame: the frame's height is the measured line, which may be
    // less than the height the font draws its line in.
    component Label: Text {
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    // The state column.
    Rectangle {
        objectName: "leftView"
        color: "white"

        Image {
            objectName: "leftImageView"
            source: row.stateSource
            sourceSize.width: 52
            sourceSize.height: 102
        }
        Label {
            objectName: "leftLabelView"
            text: row.stateTitle
            font.pixelSize: 12
            color: "#333333"
        }
    }

    // The right block.
    Rectangle {
        objectName: "rightTopView"
        color: "white"

        Label {
            objectName: "rightLabelView"
            text: row.orderNumber
            font.pixelSize: 14
            color: "#1c1c2b"
        }
        Item {
            objectName: "rightImagelView"
            visible: row.cancelShown
            Image {
                anchors.centerIn: parent
                width: 16
                height: 16
                source: "image://artwork/ic_quxiao"
                sourceSize.width: 32
                sourceSize.height: 32
            }
            MouseArea {
                anchors.fill: parent
                onClicked: row.listView.clickCancle(row.tab, row.index, row.orderId)
            }
        }
        // The divider is half a point high; it is drawn one pixel high.
        Item {
            objectName: "xian"
            Image {
                width: parent.width
                height: 1
                source: "image://artwork/line_x"
                fillMode: Image.Stretch
            }
        }
        Label {
            objectName: "labelTimeView"
            text: row.timeText
            font.pixelSize: 12
            color: "#808080"
        }
        Label {
            objectName: "labelPhoneView"
            text: row.phoneText
            font.pixelSize: 12
            color: "#808080"
        }
        Label {
            objectName: "labelMoneyView"
            text: row.moneyText
            font.pixelSize: 12
            color: "#808080"
        }
        Label {
            objectName: "labelIDView"
            text: row.platformNumberText
            font.pixelSize: 12
            color: "#808080"
        }
        Image {
            objectName: "isDaiView"
            visible: row.collectShown
            source: "image://artwork/ic_d"
            sourceSize.width: 26
            sourceSize.height: 26
        }
        Image {
            objectName: "platView"
            visible: row.badgeSource !== ""
            source: row.badgeSource
            sourceSize.width: 26
            sourceSize.height: 26
            Text {
                anchors.centerIn: parent
                text: row.badgeLetter
                textFormat: Text.PlainText
                font.pixelSize: 9
                color: "#20a7e3"
            }
        }
        Rectangle {
            objectName: "zhuiBtnView"
            radius: 6
            visible: row.button !== 0
            color: row.buttonColor
            Text {
                anchors.centerIn: parent
                text: row.buttonTitle
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (row.button === 1)
                        row.listView.clickBtn(row.tab, row.index, row.orderId)
                    else
                        row.listView.reTryBtn(row.tab, row.index, row.orderId)
                }
            }
        }
    }

    // The address band.
    Rectangle {
        objectName: "bottomView"
        color: "white"
        Image {
            objectName: "bottomImageView"
            source: "image://artwork/ic_shdz"
            sourceSize.width: 20
            sourceSize.height: 26
        }
        Label {
            objectName: "bottomLabelView"
            text: row.addressText
            font.pixelSize: 13
            color: "#808080"
        }
    }
}
