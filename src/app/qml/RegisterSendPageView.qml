import QtQuick
import QtQuick.Controls
import ShopApp

// The SMS-code step: where the code went, the code field with the re-send button, the new password
// twice (masked), and "下一步" or "完成". The captcha overlay comes as the screen's child.
ScreenView {
    id: view

    readonly property RegisterSendPage page: view.screen as RegisterSendPage

    MouseArea {
        anchors.fill: parent
        onClicked: view.page.backgroundTap()
    }
    Connections {
        target: view.page
        function onKeyboardDismissed() {
            codeField.focus = false
            pwdField.focus = false
            pwdField2.focus = false
        }
    }

    Text {
        objectName: "phoneLabel"
        x: 14
        y: 10
        width: view.width - 28
        height: 30
        verticalAlignment: Text.AlignVCenter
        text: view.page.phoneLabel
        textFormat: Text.PlainText
        color: "#666666"
        font.pixelSize: 13
        elide: Text.ElideRight
    }

    Rectangle {
        objectName: "bgView"
        y: 45
        width: view.width
        height: 127
        color: Qt.rgba(253 / 255, 249 / 255, 245 / 255, 1)

        RegisterField {
            id: codeField
            objectName: "yamText"
            y: 0
            width: parent.width - 110
            leftPadding: 14
            height: 42
            placeholderText: "请输入短信验证码"
            inputMethodHints: Qt.ImhDigitsOnly
            text: view.page.yamText
            onTextEdited: view.page.yamText = text
        }
        Rectangle {
            objectName: "yzBtn"
            x: parent.width - 100
            y: 6
            width: 86
            height: 30
            radius: 5
            clip: true
            color: view.page.yzBtnColor

            Text {
                anchors.centerIn: parent
                text: "重新发送"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 14
            }
            MouseArea {
                anchors.fill: parent
                enabled: view.page.yzBtnEnabled
                onClicked: view.page.yamClick()
            }
        }
        Rectangle { y: 42; width: parent.width; height: 0.5; color: "#e3e3e3" }
        RegisterField {
            id: pwdField
            objectName: "mimaText"
            y: 42.5
            width: parent.width
            leftPadding: 14
            height: 42
            placeholderText: "请输入新密码"
            echoMode: TextInput.Password
            text: view.page.mimaText
            onTextEdited: view.page.mimaText = text
        }
        Rectangle { y: 84.5; width: parent.width; height: 0.5; color: "#e3e3e3" }
        RegisterField {
            id: pwdField2
            objectName: "mimaText2"
            y: 85
            width: parent.width
            leftPadding: 14
            height: 42
            placeholderText: "请再次输入新密码"
            echoMode: TextInput.Password
            text: view.page.mimaText2
            onTextEdited: view.page.mimaText2 = text
        }
    }

    ActionButtonView {
        button: view.page.nextBtn
    }
}
