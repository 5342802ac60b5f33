import QtQuick
import QtQuick.Controls
import ShopApp
import ShopCentre

// The feedback screen: the hint band, the framed text view with its placeholder, and "提交".
ScreenView {
    id: view

    readonly property FeedBackController page: view.screen as FeedBackController

    // A touch on the background ends editing.
    MouseArea {
        anchors.fill: parent
        onClicked: view.page.touchesEnded()
    }

    Connections {
        target: view.page
        function onEditingEnded() {
            input.focus = false
        }
    }

    Rectangle {
        objectName: "hintBand"
        x: 0
        y: 0
        width: view.width
        height: 39
        color: Qt.rgba(255 / 255, 249 / 255, 245 / 255, 1)

        Text {
            x: 14
            width: parent.width - 14
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: "您的建议将更好的帮助我们完善客户端功能"
            textFormat: Text.PlainText
            color: "#333333"
            font.pixelSize: 15
            elide: Text.ElideRight
        }
    }

    Rectangle {
        x: 10
        y: 49
        width: view.width - 20
        height: 189
        color: "white"
        border.width: 0.5
        border.color: Qt.rgba(204 / 255, 204 / 255, 204 / 255, 1)

        Flickable {
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            contentHeight: input.implicitHeight

            TextArea.flickable: TextArea {
                id: input
                objectName: "tf_input"
                text: view.page.text
                color: view.page.textColor
                placeholderText: "  请输入您宝贵的意见"
                placeholderTextColor: "#c2c2c2"
                font.pixelSize: 14
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                background: null
                onActiveFocusChanged: {
                    if (!activeFocus)
                        return
                    const before = text
                    view.page.textViewDidBeginEditing()
                    // The indent that editing put in stands before the cursor, as a set text leaves
                    // it at the end; also after the tap that gave the focus has placed the cursor.
                    if (text !== before) {
                        cursorPosition = length
                        Qt.callLater(() => input.cursorPosition = input.length)
                    }
                }
                onTextChanged: if (text !== view.page.text) view.page.textViewDidChange(text)
                Keys.onReturnPressed: event => event.accepted = !view.page.shouldChangeText("\n")
                Keys.onEnterPressed: event => event.accepted = !view.page.shouldChangeText("\n")
            }
        }
    }

    ActionButtonView {
        button: view.page.button_submit
    }
}
