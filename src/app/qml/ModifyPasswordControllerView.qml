import QtQuick
import QtQuick.Controls
import ShopApp

// The password change: three masked fields on white with their lines, and "提交".
ScreenView {
    id: view

    readonly property ModifyPasswordController page: view.screen as ModifyPasswordController

    MouseArea {
        anchors.fill: parent
        onClicked: view.page.touchesEnded()
    }

    Connections {
        target: view.page
        function onKeyboardDismissed() {
            oldField.focus = false
            newField.focus = false
            confirmField.focus = false
        }
    }

    component PasswordField: TextField {
        y: 0
        width: view.width
        height: 42.5
        leftPadding: 16
        color: "black"
        placeholderTextColor: "#c2c2c2"
        font.pixelSize: view.page.fontSize
        horizontalAlignment: TextInput.AlignLeft
        echoMode: TextInput.Password
        background: Rectangle { color: "white" }
        onAccepted: focus = false
    }
    component Line: Rectangle {
        width: view.width
        height: 0.5
        color: "#e3e3e3"
    }

    PasswordField {
        id: oldField
        objectName: "tv_old_pwd"
        y: 0
        placeholderText: "请输入原密码"
        text: view.page.tv_old_pwd
        onTextEdited: view.page.tv_old_pwd = text
    }
    Line { y: 42.5 }
    PasswordField {
        id: newField
        objectName: "tv_pwd"
        y: 43
        placeholderText: "请输入新密码"
        text: view.page.tv_pwd
        onTextEdited: view.page.tv_pwd = text
    }
    Line { y: 85.5 }
    PasswordField {
        id: confirmField
        objectName: "tv_pwd_conirm"
        y: 86
        placeholderText: "请确认密码"
        text: view.page.tv_pwd_conirm
        onTextEdited: view.page.tv_pwd_conirm = text
    }

    ActionButtonView {
        button: view.page.button_confirm
    }
}
