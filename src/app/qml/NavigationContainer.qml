import QtQuick
import ShopApp

// One navigation stack on screen: its bar (unless the top screen hides it) over the stack's views.
Item {
    id: container

    property NavigationStack stack
    readonly property KmrBaseController topScreen: stack ? stack.topScreen : null
    readonly property bool barShown: topScreen !== null && !topScreen.navigationBarHidden

    NavigationBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: container.barShown
        screen: container.topScreen
    }
    StackMirror {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: container.barShown ? bar.bottom : parent.top
        anchors.bottom: parent.bottom
        clip: true
        stack: container.stack
    }
}
