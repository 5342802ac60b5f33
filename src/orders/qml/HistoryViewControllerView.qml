import QtQuick
import QtQuick.Controls
import ShopApp
import ShopOrders

// The figures of a range of days: the header, the range bar ("全部", the first and the last day,
// "查询"), the table, and the date picker over it all while a day is being chosen.
ScreenView {
    id: view

    readonly property HistoryViewController page: view.screen as HistoryViewController
    readonly property real third: width / 3

    Rectangle {
        anchors.fill: parent
        color: "#e3e3e3"
    }
    StatsHeader {
        id: header
        total: view.page.totalCount
    }

    Rectangle {
        id: selectView
        y: header.height + 0.5
        width: parent.width
        height: 44
        color: "white"

        component RangeButton: Rectangle {
            id: rangeButton
            property alias text: label.text
            property color normal: "white"
            property color pressedColor: "#e6e6e6"
            property color textColor: "#333333"
            property int fontSize: 16
            property bool arrow: false
            signal clicked()
            height: parent.height
            color: mouse.pressed ? pressedColor : normal
            Row {
                anchors.centerIn: parent
                spacing: 4
                Text {
                    id: label
                    textFormat: Text.PlainText
                    color: rangeButton.textColor
                    font.pixelSize: rangeButton.fontSize
                    anchors.verticalCenter: parent.verticalCenter
                }
                Image {
                    visible: rangeButton.arrow
                    width: 12
                    height: 12
                    source: KmrLayout.image("ic_down_arrow")
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea {
                id: mouse
                anchors.fill: parent
                onClicked: rangeButton.clicked()
            }
        }

        RangeButton {
            objectName: "queryAll"
            width: view.width / 6
            text: "全部"
            onClicked: view.page.clickUp(3)
        }
        Rectangle {
            x: view.width / 6
            width: 0.5
            height: parent.height
            color: "#e3e3e3"
        }
        RangeButton {
            id: startButton
            objectName: "startButton"
            x: view.width / 6 + 0.5
            width: view.third - 22
            text: view.page.startTitle
            textColor: "#666666"
            fontSize: view.page.dayFontSize
            arrow: true
            onClicked: view.page.clickUp(1)
        }
        Rectangle {
            id: line1
            x: startButton.x + startButton.width + 14
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 0.5
            color: "#e3e3e3"
        }
        RangeButton {
            objectName: "endButton"
            x: line1.x + line1.width + 14
            width: view.third - 22
            text: view.page.endTitle
            textColor: "#666666"
            fontSize: view.page.dayFontSize
            arrow: true
            onClicked: view.page.clickUp(2)
        }
        RangeButton {
            objectName: "query"
            x: view.width * 5 / 6
            width: view.width / 6
            text: "查询"
            textColor: "white"
            normal: Qt.rgba(124 / 255, 177 / 255, 245 / 255, 1)
            pressedColor: Qt.rgba(71 / 255, 168 / 255, 247 / 255, 1)
            onClicked: view.page.clickUp(4)
        }
    }

    StatsTable {
        objectName: "statsTable"
        y: header.height + 150.5 - 90
        width: parent.width
        height: parent.height - y
        model: view.page.rows
    }

    DatePicker {
        objectName: "datePicker"
        anchors.fill: parent
        dayPicker: view.page.dayPicker
    }
}
