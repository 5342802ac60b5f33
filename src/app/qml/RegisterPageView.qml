import QtQuick
import QtQuick.Controls
import ShopApp

// The phone and image-captcha step: a white panel with the phone field and the captcha field beside
// its picture (a tap on the picture asks for a new one), and "下一步".
ScreenView {
    id: view

    readonly property RegisterPage page: view.screen as RegisterPage

    MouseArea {
        anchors.fill: parent
        onClicked: view.page.backgroundTap()
    }
    Connections {
        target: view.page
        function onKeyboardDismissed() {
            phoneField.focus = false
            codeField.focus = false
        }
    }

    Rectangle {
        y: 15
        width: view.width
        height: 80.5
        color: "white"

        RegisterField {
            id: phoneField
            objectName: "textPhone"
            y: 0
            width: parent.width
            placeholderText: "请输入手机号码"
            inputMethodHints: Qt.ImhDialableCharactersOnly
            text: view.page.textPhone
            onTextEdited: view.page.textPhone = text
        }
        Rectangle {
            x: 10
            y: 40
            width: parent.width - 10
            height: 0.5
            color: "#e3e3e3"
        }
        RegisterField {
            id: codeField
            objectName: "textYzm"
            y: 40.5
            width: parent.width - 90
            placeholderText: "请输入图片中的验证码"
            text: view.page.textYzm
            onTextEdited: view.page.textYzm = text
        }

        // The captcha picture is the button: a tap asks for a new one while it takes touches.
        Rectangle {
            objectName: "yzmBtn"
            x: parent.width - 75
            y: 45.5
            width: 60
            height: 30
            color: "#f0f0f0"
            opacity: view.page.yzmBtnEnabled ? 1 : 0.6

            Image {
                anchors.fill: parent
                source: view.page.captcha.source
                cache: false
                fillMode: Image.Stretch
            }
            Text {
                anchors.centerIn: parent
                visible: view.page.captcha.source === ""
                text: view.page.yzmBtnEnabled ? "点击获取" : "加载中"
                textFormat: Text.PlainText
                color: "#999999"
                font.pixelSize: 11
            }
            MouseArea {
                anchors.fill: parent
                enabled: view.page.yzmBtnEnabled
                onClicked: view.page.yzmClick()
            }
        }
    }

    ActionButtonView {
        button: view.page.clickNext
    }
}
