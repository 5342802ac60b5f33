import QtQuick
import QtQuick.Controls
import ShopApp

// Base of every screen's view: the screen's background, the view's own content, the progress
// indicator bound to the screen's HUD and the child screens over a dimming layer. A view file is
// "ScreenView { ... }" and binds to `screen`, which every view is made with; it never navigates on
// its own.
Item {
    id: view

    required property KmrBaseController screen
    default property alias content: contentLayer.data

    Rectangle {
        anchors.fill: parent
        color: view.screen.backgroundColor
    }

    Item {
        id: contentLayer
        anchors.fill: parent
    }

    // While the progress indicator is up the screen takes no taps (and no keys): one tap, one request.
    MouseArea {
        objectName: "hudShield"
        anchors.fill: parent
        z: 10
        visible: view.screen.hud
        hoverEnabled: true
        preventStealing: true
        onWheel: wheel => wheel.accepted = true
        Keys.onPressed: event => event.accepted = true
        onVisibleChanged: if (visible) forceActiveFocus()
    }
    BusyIndicator {
        anchors.centerIn: parent
        z: 11
        running: view.screen.hud
        visible: running
    }

    Repeater {
        model: view.screen.childScreens
        delegate: Item {
            id: childLayer
            required property var modelData
            anchors.fill: parent
            z: 20

            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.5)
            }
            MouseArea {
                anchors.fill: parent
            }
            Loader {
                anchors.fill: parent
                Component.onCompleted: setSource(childLayer.modelData.viewUrl, { screen: childLayer.modelData })
            }
        }
    }
}
