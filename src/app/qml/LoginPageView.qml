import QtQuick
import QtQuick.Controls
import ShopApp

// The sign-in screen: logo, the two fields with their underlines, the sign-in button and the two
// links, at the frames the screen gives; the intro pages over everything on the first start.
ScreenView {
    id: view

    readonly property LoginPage page: view.screen as LoginPage
    readonly property loginFrames frames: page.frames

    readonly property color fieldTextColor: "#333333"
    readonly property color placeholderColor: "#c2c2c2"
    readonly property color lineColor: Qt.rgba(206 / 255, 206 / 255, 206 / 255, 1)
    readonly property color linkColor: Qt.rgba(51 / 255, 51 / 255, 51 / 255, 1)
    readonly property color linkPressedColor: Qt.rgba(194 / 255, 194 / 255, 194 / 255, 1)

    // A tap on the background takes the keyboard away.
    MouseArea {
        anchors.fill: parent
        onClicked: view.page.dismissKeyboard()
    }

    Connections {
        target: view.page
        function onKeyboardDismissed() {
            nameField.focus = false
            pwdField.focus = false
        }
    }

    Image {
        x: view.frames.logo.x
        y: view.frames.logo.y
        width: view.frames.logo.width
        height: view.frames.logo.height
        // A raster logo: decoded once at its own size (a source size following the frame decoded
        // and scaled it again each time the layout moved the frame).
        source: KmrLayout.image("ic_logo")
        fillMode: Image.PreserveAspectFit
    }

    component Field: TextField {
        id: field
        property rect frame
        property string icon
        property size iconSize
        property real iconY

        x: frame.x
        y: frame.y
        width: frame.width
        height: frame.height
        leftPadding: 30
        font.pixelSize: 15
        color: view.fieldTextColor
        placeholderTextColor: view.placeholderColor
        background: null
        onAccepted: focus = false

        // The 30 x 40 left view with its icon.
        Image {
            x: 10
            y: (field.height - 40) / 2 + field.iconY
            width: field.iconSize.width
            height: field.iconSize.height
            source: KmrLayout.image(field.icon)
        }
    }

    Field {
        id: nameField
        objectName: "textName"
        frame: view.frames.name
        icon: "ic_sjhm"
        iconSize: Qt.size(18, 18)
        iconY: 10
        placeholderText: "请输入用户名"
        // A phone pad: digits and the dialling characters.
        inputMethodHints: Qt.ImhDialableCharactersOnly
        text: view.page.textName
        onTextEdited: view.page.textName = text
    }
    Rectangle {
        x: view.frames.line1.x
        y: view.frames.line1.y
        width: view.frames.line1.width
        height: view.frames.line1.height
        color: view.lineColor
    }

    Field {
        id: pwdField
        objectName: "textPwd"
        frame: view.frames.pwd
        icon: "ic_srmm"
        iconSize: Qt.size(16, 20)
        iconY: 9
        placeholderText: "请输入密码"
        // Always masked.
        echoMode: TextInput.Password
        text: view.page.textPwd
        onTextEdited: view.page.textPwd = text
    }
    Rectangle {
        x: view.frames.line2.x
        y: view.frames.line2.y
        width: view.frames.line2.width
        height: view.frames.line2.height
        color: view.lineColor
    }

    ActionButtonView {
        button: view.page.btnClick
    }

    component Link: Item {
        id: link
        property rect frame
        property string title
        signal clicked()

        x: frame.x
        y: frame.y
        width: frame.width
        height: frame.height

        Text {
            anchors.centerIn: parent
            text: link.title
            textFormat: Text.PlainText
            color: area.pressed ? view.linkPressedColor : view.linkColor
            font.pixelSize: 14
        }
        MouseArea {
            id: area
            anchors.fill: parent
            onClicked: link.clicked()
        }
    }

    Link {
        objectName: "registerLink"
        frame: view.frames.registerLink
        title: "注册"
        onClicked: view.page.registerClick()
    }
    Link {
        objectName: "forgetLink"
        frame: view.frames.forgetLink
        title: "忘记密码"
        onClicked: view.page.forgetClick()
    }

    // The intro pages are made only while they show; they fade in and out in 0.3 s.
    Loader {
        id: intro
        objectName: "introPages"
        anchors.fill: parent
        z: 30
        active: view.page.introVisible || opacity > 0
        opacity: 0
        visible: opacity > 0
        Component.onCompleted: opacity = Qt.binding(() => view.page.introVisible ? 1 : 0)

        Behavior on opacity {
            NumberAnimation { duration: 300 }
        }

        sourceComponent: IntroPages {
            pages: ["yindao1", "yindao2"]
            onFinished: view.page.dismissIntro()
        }
    }
}
