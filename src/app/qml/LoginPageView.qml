import QtQuick
import QtQuick.Controls
import ShopApp

// The sign-in screen: logo, the two fields with their underlines, the sign-in button and the two
// links, at the frames the screen gives; the intro pages over everything on the first start.
ScreenView {
    id: view

    readonly property LoginPage page: view.screen as LoginPage

    // A tap on the background takes the keyboard away.
    MouseArea {
        anchors.fill: parent
        onClicked: if (view.page) view.page.dismissKeyboard()
    }

    Connections {
        target: view.page
        function onKeyboardDismissed() {
            nameField.focus = false
            pwdField.focus = false
        }
    }

    Image {
        x: view.page ? view.page.logoFrame.x : 0
        y: view.page ? view.page.logoFrame.y : 0
        width: view.page ? view.page.logoFrame.width : 0
        height: view.page ? view.page.logoFrame.height : 0
        source: view.page ? KmrLayout.image(view.page.logoImage) : ""
        fillMode: Image.PreserveAspectFit
    }

    TextField {
        id: nameField
        objectName: "textName"
        x: view.page ? view.page.nameFrame.x : 0
        y: view.page ? view.page.nameFrame.y : 0
        width: view.page ? view.page.nameFrame.width : 0
        height: view.page ? view.page.nameFrame.height : 0
        leftPadding: 30
        font.pixelSize: 15
        color: "#333333"
        placeholderText: view.page ? view.page.namePlaceholder : ""
        placeholderTextColor: "#c2c2c2"
        inputMethodHints: view.page ? view.page.nameInputHints : Qt.ImhNone
        text: view.page ? view.page.textName : ""
        background: null
        onTextEdited: if (view.page) view.page.textName = text
        onAccepted: focus = false

        Image {
            x: 10
            y: (parent.height - 40) / 2 + 10
            width: 18
            height: 18
            source: view.page ? KmrLayout.image(view.page.nameIcon) : ""
        }
    }
    Rectangle {
        x: view.page ? view.page.line1Frame.x : 0
        y: view.page ? view.page.line1Frame.y : 0
        width: view.page ? view.page.line1Frame.width : 0
        height: view.page ? view.page.line1Frame.height : 0
        color: view.page ? view.page.lineColor : "transparent"
    }

    TextField {
        id: pwdField
        objectName: "textPwd"
        x: view.page ? view.page.pwdFrame.x : 0
        y: view.page ? view.page.pwdFrame.y : 0
        width: view.page ? view.page.pwdFrame.width : 0
        height: view.page ? view.page.pwdFrame.height : 0
        leftPadding: 30
        font.pixelSize: 15
        color: "#333333"
        placeholderText: view.page ? view.page.pwdPlaceholder : ""
        placeholderTextColor: "#c2c2c2"
        // Always masked.
        echoMode: TextInput.Password
        text: view.page ? view.page.textPwd : ""
        background: null
        onTextEdited: if (view.page) view.page.textPwd = text
        onAccepted: focus = false

        Image {
            x: 10
            y: (parent.height - 40) / 2 + 9
            width: 16
            height: 20
            source: view.page ? KmrLayout.image(view.page.pwdIcon) : ""
        }
    }
    Rectangle {
        x: view.page ? view.page.line2Frame.x : 0
        y: view.page ? view.page.line2Frame.y : 0
        width: view.page ? view.page.line2Frame.width : 0
        height: view.page ? view.page.line2Frame.height : 0
        color: view.page ? view.page.lineColor : "transparent"
    }

    ActionButtonView {
        button: view.page ? view.page.btnClick : null
    }

    component Link: Item {
        id: link
        property rect frame
        property string title
        property color color
        property color pressedColor
        property int fontSize: 14
        signal clicked()

        x: frame.x
        y: frame.y
        width: frame.width
        height: frame.height

        Text {
            anchors.centerIn: parent
            text: link.title
            textFormat: Text.PlainText
            color: area.pressed ? link.pressedColor : link.color
            font.pixelSize: link.fontSize
        }
        MouseArea {
            id: area
            anchors.fill: parent
            onClicked: link.clicked()
        }
    }

    Link {
        objectName: "registerLink"
        frame: view.page ? view.page.registerFrame : Qt.rect(0, 0, 0, 0)
        title: view.page ? view.page.registerTitle : ""
        color: view.page ? view.page.linkColor : "transparent"
        pressedColor: view.page ? view.page.linkPressedColor : "transparent"
        fontSize: view.page ? view.page.linkFontSize : 14
        onClicked: if (view.page) view.page.registerClick()
    }
    Link {
        objectName: "forgetLink"
        frame: view.page ? view.page.forgetFrame : Qt.rect(0, 0, 0, 0)
        title: view.page ? view.page.forgetTitle : ""
        color: view.page ? view.page.linkColor : "transparent"
        pressedColor: view.page ? view.page.linkPressedColor : "transparent"
        fontSize: view.page ? view.page.linkFontSize : 14
        onClicked: if (view.page) view.page.forgetClick()
    }

    IntroPages {
        id: intro
        objectName: "introPages"
        anchors.fill: parent
        z: 30
        pages: view.page ? view.page.introPages : []
        opacity: 0
        visible: opacity > 0
        onFinished: if (view.page) view.page.dismissIntro()
        Component.onCompleted: opacity = Qt.binding(function() { return view.page && view.page.introVisible ? 1 : 0 })

        Behavior on opacity {
            NumberAnimation { duration: view.page ? view.page.introAnimationMs : 300 }
        }
    }
}
