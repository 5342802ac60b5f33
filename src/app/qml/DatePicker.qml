import QtQuick
import QtQuick.Controls
import ShopApp

// A date picker along the bottom of the screen: the "取消"/"确定" toolbar over year, month and day
// wheels. It shows a screen's day picker: open while that is open, its wheels on that picker's day
// each time it opens, and "确定" hands it the day the wheels show as "yyyy-MM-dd".
//
// The day wheel holds the days of the month the other two show and keeps the day of the month that
// was chosen (or opened on) while they move, on the last day of a shorter month: 31 January moved to
// February shows 28 February, and on to March 31 March. The year wheel stops at its ends; the month
// and day wheels go round. A mouse wheel turns a wheel one row a notch.
Item {
    id: picker

    required property DayPicker dayPicker
    readonly property int firstYear: 2010
    readonly property int lastYear: new Date().getFullYear() + 1
    // The day of the month chosen on the day wheel, or the day the picker opened on.
    property int dayOfMonth: 1
    // True while the day wheel is being fitted to a month: its moves then are not the shop's.
    property bool fitting: false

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
    // The wheels on the picker's day.
    function showDay() {
        dayOfMonth = dayPicker.day
        yearWheel.currentIndex = Math.max(0, Math.min(lastYear, dayPicker.year) - firstYear)
        monthWheel.currentIndex = dayPicker.month - 1
        fitDays()
    }
    // The day wheel: the days of the month the wheels show, on the chosen day or the month's last.
    function fitDays() {
        const count = daysIn(firstYear + yearWheel.currentIndex, monthWheel.currentIndex + 1)
        fitting = true
        if (dayWheel.count !== count)
            dayWheel.model = count
        dayWheel.currentIndex = Math.min(dayOfMonth, count) - 1
        fitting = false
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
                id: wheel
                width: parent.width / 3
                height: parent.height
                visibleItemCount: 5

                // Rows to turn by, ahead or (negative) back: round a wheel that wraps, else to its end.
                function turn(rows) {
                    if (count === 0)
                        return
                    const index = currentIndex + rows
                    currentIndex = wrap ? (index % count + count) % count : Math.max(0, Math.min(count - 1, index))
                }

                // Over the wheel for the mouse wheel only: presses and drags go to the wheel below.
                MouseArea {
                    property int angle: 0
                    anchors.fill: parent
                    z: 1
                    acceptedButtons: Qt.NoButton
                    onWheel: wheelEvent => {
                        // A notch is 120; a touchpad's smaller steps add up to one.
                        angle += wheelEvent.angleDelta.y
                        const rows = (angle > 0 ? Math.floor(angle / 120) : Math.ceil(angle / 120))
                        angle -= rows * 120
                        if (rows !== 0)
                            wheel.turn(-rows)
                        wheelEvent.accepted = true
                    }
                }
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
                wrap: false
                model: picker.lastYear - picker.firstYear + 1
                onCurrentIndexChanged: picker.fitDays()
                delegate: WheelText {
                    required property int index
                    text: (picker.firstYear + index) + "年"
                }
            }
            Wheel {
                id: monthWheel
                objectName: "monthWheel"
                model: 12
                onCurrentIndexChanged: picker.fitDays()
                delegate: WheelText {
                    required property int index
                    text: picker.two(index + 1) + "月"
                }
            }
            Wheel {
                id: dayWheel
                objectName: "dayWheel"
                model: 31
                onCurrentIndexChanged: {
                    if (!picker.fitting)
                        picker.dayOfMonth = currentIndex + 1
                }
                delegate: WheelText {
                    required property int index
                    text: picker.two(index + 1) + "日"
                }
            }
        }
    }
}
