import QtQuick
import QtQuick.Controls
import ShopApp

// The captcha overlay's panel: width less 40, 120 high, its centre 100 points above the screen's;
// the captcha field, its picture, and "取消" / "确定" below a line. The dimming layer is the parent's.
ScreenView {
    id: view

    readonly property AlertViewPage page: view.screen as AlertViewPage
    readonly property real panelWidth: view.width - 40

    Rectangle {
        objectName: "panel"
        width: view.panelWidth
        height: 120
        x: (view.width - width) / 2
        y: view.height / 2 - 100 - height / 2
        color: "white"

        TextField {
            objectName: "textFiled"
            x: 5
            y: 5
            width: 2 * view.panelWidth / 3 - 10
            height: 60
            leftPadding: 15
            font.pixelSize: 15
            color: "#333333"
            placeholderText: "请输入验证码"
            placeholderTextColor: "#c2c2c2"
            background: Rectangle {
                radius: 5
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.2)
            }
            text: view.page.textFiled
            onTextEdited: view.page.textFiled = text
            onAccepted: focus = false
        }
        Image {
            objectName: "imageView"
            x: 2 * view.panelWidth / 3 + (view.panelWidth / 3 - 80) / 2
            y: 15
            width: 80
            height: 40
            source: view.page.captcha.source
            cache: false
        }
        Rectangle { x: 0; y: 70; width: view.panelWidth; height: 0.5; color: "#cccccc" }
        Rectangle { x: view.panelWidth / 2 + 1; y: 70; width: 0.5; height: 50; color: "#cccccc" }

        component PanelButton: Rectangle {
            id: button
            property string title
            signal clicked()
            height: 40
            color: area.pressed ? "#f2f2f2" : "white"
            Text {
                anchors.centerIn: parent
                text: button.title
                textFormat: Text.PlainText
                color: "black"
                font.pixelSize: 17
            }
            MouseArea {
                id: area
                anchors.fill: parent
                onClicked: button.clicked()
            }
        }
        PanelButton {
            objectName: "cancelButton"
            x: 5
            y: 75
            width: view.panelWidth / 2 - 5
            title: "取消"
            onClicked: view.page.cnacleBtn()
        }
        PanelButton {
            objectName: "sureButton"
            x: view.panelWidth / 2 + 5
            y: 75
            width: view.panelWidth / 2 - 10
            title: "确定"
            onClicked: view.page.sureBtn()
        }
    }
}
