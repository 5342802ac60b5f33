import QtQuick
import QtQuick.Controls
import ShopApp

// A date picker along the bottom of the screen: the "取消"/"确定" toolbar over year, month and day
// wheels. It shows a screen's day picker: open while that is open, its wheels on that picker's day
// each time it opens, and "确定" hands it the day the wheels show as "yyyy-MM-dd".
Item {
    id: picker

    required property DayPicker dayPicker
    readonly property int firstYear: 2010
    readonly property int lastYear: new Date().getFullYear() + 1

    visible: dayPicker.open

    function daysIn(year, month) {
        return new Date(year, month, 0).getDate()
    }
    function two(n) {
        return n < 10 ? "0" + n : "" + n
    }
    function chosenDay() {
        const year = firstYear + yearWheel.currentIndex
        const month = monthWheel.currentIndex + 1
        const day = Math.min(dayWheel.currentIndex + 1, daysIn(year, month))
        return year + "-" + two(month) + "-" + two(day)
    }
    // The wheels on the picker's day; the day last, once its wheel has the month's days.
    function showDay() {
        yearWheel.currentIndex = Math.max(0, Math.min(lastYear, dayPicker.year) - firstYear)
        monthWheel.currentIndex = dayPicker.month - 1
        dayWheel.currentIndex = dayPicker.day - 1
    }

    Connections {
        target: picker.dayPicker
        function onOpenChanged() {
            if (picker.dayPicker.open)
                picker.showDay()
        }
        function onDateChanged() {
            if (picker.dayPicker.open)
                picker.showDay()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.3)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: picker.dayPicker.cancel()
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 44 + 200
        color: "white"
        MouseArea {
            anchors.fill: parent
        }

        Rectangle {
            width: parent.width
            height: 44
            color: "#f0f0f0"
            component ToolButton: Text {
                signal clicked()
                height: 44
                leftPadding: 16
                rightPadding: 16
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                font.pixelSize: 16
                color: "#007aff"
                MouseArea {
                    anchors.fill: parent
                    onClicked: parent.clicked()
                }
            }
            ToolButton {
                objectName: "pickerCancel"
                text: "取消"
                onClicked: picker.dayPicker.cancel()
            }
            ToolButton {
                objectName: "pickerConfirm"
                anchors.right: parent.right
                text: "确定"
                onClicked: picker.dayPicker.confirm(picker.chosenDay())
            }
        }

        Row {
            y: 44
            width: parent.width
            height: 200
            component Wheel: Tumbler {
                width: parent.width / 3
                height: parent.height
                visibleItemCount: 5
            }
            component WheelText: Text {
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                font.pixelSize: 18
                color: "#333333"
                opacity: 1.0 - Math.abs(Tumbler.displacement) / 3
            }
            Wheel {
                id: yearWheel
                objectName: "yearWheel"
                model: picker.lastYear - picker.firstYear + 1
                delegate: WheelText {
                    required property int index
                    text: (picker.firstYear + index) + "年"
                }
            }
            Wheel {
                id: monthWheel
                objectName: "monthWheel"
                model: 12
                delegate: WheelText {
                    required property int index
                    text: picker.two(index + 1) + "月"
                }
            }
            Wheel {
                id: dayWheel
                objectName: "dayWheel"
                model: picker.daysIn(picker.firstYear + yearWheel.currentIndex, monthWheel.currentIndex + 1)
                delegate: WheelText {
                    required property int index
                    text: picker.two(index + 1) + "日"
                }
            }
        }
    }
}
