import QtQuick
import QtQuick.Controls
import ShopApp
import ShopCentre

// The settings tab: the orange band with the shop's name and branch, the three shortcuts (balance
// figure, statistics, message centre) and the rows in a scroll area; the sign-out alert.
ScreenView {
    id: view

    readonly property KmrSettingPage page: view.screen as KmrSettingPage
    readonly property settingFrames frames: page.frames

    readonly property color pressedColor: "#e3e3e3"
    readonly property color lineColor: "#e3e3e3"
    readonly property color hintColor: "#333333"

    Rectangle {
        x: view.frames.header.x
        y: view.frames.header.y
        width: view.frames.header.width
        height: view.frames.header.height
        color: "#f78642"
    }
    component BandText: Text {
        property rect frame
        x: frame.x
        y: frame.y
        width: frame.width
        height: frame.height
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "white"
    }
    BandText {
        objectName: "shopName"
        frame: view.frames.name
        text: view.page.shopName
        font.pixelSize: 16
    }
    BandText {
        objectName: "branchName"
        frame: view.frames.branch
        text: view.page.branchName
        font.pixelSize: 12
    }

    // A shortcut: white, grey while pressed; a figure or an icon over a hint.
    component Shortcut: Rectangle {
        id: shortcut
        property rect frame
        property int tag
        property string icon
        property string figure
        property string hint
        x: frame.x
        y: frame.y
        width: frame.width
        height: frame.height
        color: area.pressed ? view.pressedColor : "white"

        Text {
            visible: shortcut.icon === ""
            x: 0
            y: 20
            width: parent.width
            height: 15
            text: shortcut.figure
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 15
            color: "#f46c00"
        }
        Image {
            visible: shortcut.icon !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            y: 20 + (15 - height) / 2
            source: shortcut.icon === "" ? "" : KmrLayout.image(shortcut.icon)
        }
        Text {
            x: 0
            y: 45
            width: parent.width
            height: 12
            text: shortcut.hint
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            color: view.hintColor
        }
        Rectangle {
            x: parent.width
            width: 0.5
            height: parent.height
            color: view.lineColor
        }
        MouseArea {
            id: area
            anchors.fill: parent
            onClicked: view.page.click(shortcut.tag)
        }
    }
    Shortcut {
        objectName: "balanceShortcut"
        frame: view.frames.account
        tag: 8
        figure: view.page.balanceText
        hint: "我的余额"
    }
    Shortcut {
        frame: view.frames.statistics
        tag: 9
        icon: "ic_tongji"
        hint: "统计"
    }
    Shortcut {
        frame: view.frames.messages
        tag: 10
        icon: "ic_xxzx"
        hint: "消息中心"
    }

    Flickable {
        x: view.frames.scroll.x
        y: view.frames.scroll.y
        width: view.frames.scroll.width
        height: Math.max(0, view.height - y - view.frames.gap)
        contentWidth: width
        contentHeight: view.frames.contentHeight
        clip: true
        boundsBehavior: Flickable.DragOverBounds

        Repeater {
            model: view.page.rows
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                x: 0
                y: view.frames.rowY[row.index]
                width: view.width
                height: 44
                color: rowArea.pressed ? view.pressedColor : "white"

                Image {
                    id: icon
                    x: 16
                    y: 13
                    source: KmrLayout.image(row.modelData.icon)
                }
                Text {
                    x: icon.x + icon.width + 12
                    y: icon.y
                    text: row.modelData.text
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: "black"
                }
                Rectangle {
                    visible: row.modelData.line
                    y: 42.5
                    width: parent.width
                    height: 0.5
                    color: view.lineColor
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    onClicked: view.page.click(row.modelData.tag)
                }
            }
        }
    }

    AlertView {
        alert: view.page.logoutAlert
    }
}
