import QtQuick
import QtQuick.Controls
import ShopApp
import ShopOrders

// The order search form in bands: the two day captions and buttons, the platform chooser and the
// collect check, the order-number and phone fields, "搜索"; the date picker over it while open.
ScreenView {
    id: view

    readonly property OrderSearchController page: view.screen as OrderSearchController
    readonly property real half: view.width / 2

    component Caption: Text {
        width: view.half
        height: 29
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: "white"
    }
    component BandButton: Rectangle {
        id: band
        property string text
        property string image
        property color textColor: "#666666"
        signal clicked
        Row {
            anchors.centerIn: parent
            spacing: 6
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: band.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 16
                color: band.textColor
            }
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: KmrLayout.image(band.image)
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: band.clicked()
        }
    }
    component Field: TextField {
        width: view.width
        height: 43.5
        leftPadding: 16
        font.pixelSize: 16
        placeholderTextColor: "#c2c2c2"
        background: Rectangle {
            color: "white"
        }
    }

    Caption {
        text: "开始"
        Rectangle {
            z: -1
            anchors.fill: parent
            color: "#f7a16c"
        }
    }
    Caption {
        x: view.half
        text: "结束"
        Rectangle {
            z: -1
            anchors.fill: parent
            color: "#f78642"
        }
    }
    BandButton {
        objectName: "startButton"
        y: 29
        width: view.half
        height: 49
        color: "#fff6f0"
        text: view.page.startDay
        image: "ic_down_arrow"
        textColor: "#1c1c2b"
        onClicked: view.page.click(1)
    }
    BandButton {
        objectName: "endButton"
        x: view.half
        y: 29
        width: view.half
        height: 49
        color: "#fcf3ed"
        text: view.page.endDay
        image: "ic_down_arrow"
        textColor: "#1c1c2b"
        onClicked: view.page.click(2)
    }
    BandButton {
        objectName: "selectButton"
        y: 84
        width: view.half - 0.5
        height: 43
        color: "white"
        text: view.page.platformTitle
        image: "ic_xzpt"
        onClicked: view.page.click(3)
    }
    BandButton {
        objectName: "collectionButton"
        x: view.half + 0.5
        y: 84
        width: view.half - 0.5
        height: 43
        color: "white"
        text: "是否代收"
        image: view.page.collect ? "ic_sfds_yes" : "ic_sfds"
        onClicked: view.page.click(4)
    }
    Field {
        objectName: "orderNoField"
        y: 133
        placeholderText: "请输入订单号"
        inputMethodHints: Qt.ImhDigitsOnly
        text: view.page.orderNo
        onTextEdited: view.page.orderNo = text
        onAccepted: focus = false
    }
    Rectangle {
        y: 176.5
        width: view.width
        height: 0.5
        color: "#e3e3e3"
    }
    Field {
        objectName: "phoneNoField"
        y: 177
        placeholderText: "请输入手机号后4位"
        inputMethodHints: Qt.ImhDialableCharactersOnly
        text: view.page.phoneNo
        onTextEdited: view.page.phoneNo = text
        onAccepted: focus = false
    }
    Rectangle {
        objectName: "searchButton"
        readonly property rect frame: KmrLayout.buttonFrame(250)
        x: frame.x
        y: frame.y
        width: frame.width
        height: frame.height
        radius: 10
        color: searchArea.pressed ? KmrLayout.actionButtonPressed : KmrLayout.actionButton
        Text {
            anchors.centerIn: parent
            text: "搜索"
            textFormat: Text.PlainText
            font.pixelSize: 18
            color: "white"
        }
        MouseArea {
            id: searchArea
            anchors.fill: parent
            onClicked: view.page.click(5)
        }
    }

    DatePicker {
        objectName: "datePicker"
        z: 5
        anchors.fill: parent
        dayPicker: view.page.dayPicker
    }
}
