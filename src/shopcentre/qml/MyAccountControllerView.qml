import QtQuick
import QtQuick.Controls
import ShopApp
import ShopCentre

// The balance screen: the orange header with the figure, the withdrawal and top-up buttons, the day
// row with the day's spending, the caption and the day's records; the date picker over it all.
ScreenView {
    id: view

    readonly property MyAccountController page: view.screen as MyAccountController
    readonly property balanceFrames frames: page.frames
    readonly property color textColor: "#333333"
    readonly property color lineColor: "#e3e3e3"

    Column {
        id: top
        width: view.width

        Rectangle {
            width: parent.width
            height: view.frames.headerHeight
            color: KmrLayout.accent

            Text {
                x: view.frames.margin
                y: 8
                text: "当前余额"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 12
            }
            Text {
                objectName: "balanceFigure"
                x: view.frames.figure.x
                y: view.frames.figure.y
                width: view.frames.figure.width
                height: view.frames.figure.height
                text: view.page.balanceText
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: view.frames.figureFontSize
            }
            Text {
                x: view.frames.unit.x
                y: view.frames.unit.y
                text: "元"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: view.frames.unitFontSize
            }
        }

        Row {
            width: parent.width
            height: view.frames.buttonHeight

            component HalfButton: Rectangle {
                id: half
                property int tag
                property string title
                property color titleColor
                property color normalColor
                width: (view.width - 0.5) / 2
                height: parent.height
                color: area.pressed ? view.lineColor : normalColor
                Text {
                    anchors.centerIn: parent
                    text: half.title
                    textFormat: Text.PlainText
                    color: half.titleColor
                    font.pixelSize: view.frames.small ? 14 : 16
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    onClicked: view.page.click(half.tag)
                }
            }
            HalfButton {
                tag: 1
                title: "提现"
                titleColor: KmrLayout.accent
                normalColor: "#fff6f1"
            }
            Rectangle {
                width: 0.5
                height: parent.height
                color: view.lineColor
            }
            HalfButton {
                tag: 2
                title: "充值"
                titleColor: Qt.rgba(123 / 255, 177 / 255, 244 / 255, 1)
                normalColor: "#ecf4ff"
            }
        }

        Rectangle {
            width: parent.width
            height: 12
            color: view.lineColor
        }

        // The day row: the day selector on the left, the day's spending on the right.
        Rectangle {
            width: parent.width
            height: view.frames.dayRowHeight
            color: "white"

            Rectangle {
                objectName: "daySelector"
                width: parent.width / 2
                height: parent.height
                color: dayArea.pressed ? "#e6e6e6" : "white"
                Column {
                    x: view.frames.margin
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        text: view.page.year
                        textFormat: Text.PlainText
                        color: view.textColor
                        font.pixelSize: view.frames.small ? 10 : 12
                    }
                    Row {
                        spacing: 4
                        Text {
                            text: view.page.month
                            textFormat: Text.PlainText
                            color: view.textColor
                            font.pixelSize: view.frames.small ? 15 : 18
                        }
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            source: KmrLayout.image("ic_down_arrow")
                        }
                    }
                }
                MouseArea {
                    id: dayArea
                    anchors.fill: parent
                    onClicked: view.page.click(3)
                }
            }
            Column {
                anchors.right: parent.right
                anchors.rightMargin: view.frames.margin
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    anchors.right: parent.right
                    text: "支出(元)"
                    textFormat: Text.PlainText
                    color: view.textColor
                    font.pixelSize: view.frames.small ? 10 : 12
                }
                Text {
                    objectName: "spendAmount"
                    anchors.right: parent.right
                    text: view.page.spendAmount
                    textFormat: Text.PlainText
                    color: view.textColor
                    font.pixelSize: view.frames.small ? 15 : 18
                }
            }
        }

        Item {
            width: parent.width
            height: 12
        }

        Rectangle {
            width: parent.width
            height: view.frames.captionHeight
            color: "white"
            Text {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                text: "余额明细"
                textFormat: Text.PlainText
                color: "#666666"
                font.pixelSize: 14
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 0.5
                color: "#e6e6e6"
            }
        }
    }

    PagedListView {
        objectName: "records"
        anchors.top: top.bottom
        anchors.bottom: parent.bottom
        width: view.width
        pages: view.page.records
        emptyTextColor: "#c2c2c2"

        delegate: Rectangle {
            id: cell
            required property var balance_type_title
            required property var amount
            required property string tradeTime
            required property string balanceLine
            width: view.width
            height: view.frames.rowHeight
            color: "white"

            Column {
                x: view.frames.margin
                anchors.verticalCenter: parent.verticalCenter
                spacing: view.frames.small ? 6 : 7
                Text {
                    text: cell.balance_type_title ?? ""
                    textFormat: Text.PlainText
                    color: view.textColor
                    font.pixelSize: 14
                }
                Text {
                    text: cell.balanceLine
                    textFormat: Text.PlainText
                    color: "#666666"
                    font.pixelSize: view.frames.small ? 10 : 12
                }
            }
            Column {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: view.frames.small ? 6 : 7
                Text {
                    anchors.right: parent.right
                    text: cell.tradeTime
                    textFormat: Text.PlainText
                    color: "#999999"
                    font.pixelSize: 12
                }
                Text {
                    anchors.right: parent.right
                    text: cell.amount ?? ""
                    textFormat: Text.PlainText
                    color: view.textColor
                    font.pixelSize: view.frames.small ? 15 : 16
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 0.5
                color: view.lineColor
            }
        }
    }

    DatePicker {
        objectName: "datePicker"
        anchors.fill: parent
        dayPicker: view.page.dayPicker
    }
}
