import QtQuick
import ShopApp
import ShopOrders

// The courier list: the header "系统默认配送", then the couriers in lettered sections; the marked
// courier's row shows the filled mark.
ScreenView {
    id: view

    readonly property KmrSwitchCouriersPage page: view.screen as KmrSwitchCouriersPage

    ListView {
        objectName: "courierTable"
        anchors.fill: parent
        clip: true
        model: view.page.couriers
        boundsBehavior: Flickable.StopAtBounds

        header: Rectangle {
            objectName: "defaultCourier"
            width: ListView.view.width
            height: view.page.frames.headerHeight
            color: headerArea.pressed ? "#f2f2f2" : "white"
            // Centred where the screen says, but never out of the row's left edge.
            Text {
                x: Math.max(15, view.page.frames.headerTitleCenterX - width / 2)
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                text: "系统默认配送"
                textFormat: Text.PlainText
                font.pixelSize: view.page.frames.headerFontSize
                color: "#333333"
            }
            MouseArea {
                id: headerArea
                anchors.fill: parent
                onClicked: view.page.haedClick()
            }
        }

        section.property: "section"
        section.delegate: Rectangle {
            required property string section
            width: ListView.view.width
            height: 22
            color: "#f0f0f0"
            Text {
                x: 15
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                text: parent.section
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.bold: true
                color: "#666666"
            }
        }

        delegate: Rectangle {
            id: row
            required property int index
            required property string courier_name
            width: ListView.view.width
            height: view.page.frames.rowHeight
            color: rowArea.pressed ? "#f2f2f2" : "white"

            Text {
                x: 15
                width: 150
                height: row.height
                verticalAlignment: Text.AlignVCenter
                text: row.courier_name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                color: "#333333"
            }
            Image {
                objectName: "mark"
                x: row.width - 30
                y: view.page.frames.markY
                width: 20
                height: 20
                fillMode: Image.PreserveAspectFit
                source: KmrLayout.image(row.index === view.page.markedRow ? "ic_xzzf_s" : "ic_xzzf")
                sourceSize: Qt.size(56, 46)
            }
            Rectangle {
                y: row.height - 0.5
                width: row.width
                height: 0.5
                color: "#e3e3e3"
            }
            MouseArea {
                id: rowArea
                anchors.fill: parent
                onClicked: view.page.didSelectRow(row.index)
            }
        }
    }
}
