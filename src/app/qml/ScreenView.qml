import QtQuick
import QtQuick.Controls
import ShopApp

// Base of every screen's view: the screen's background, the view's own content, the progress
// indicator bound to the screen's HUD and the child screens over a dimming layer. A view file is
// "ScreenView { ... }" and binds to `screen`; it never navigates on its own.
Item {
    id: view

    property KmrBaseController screen
    default property alias content: contentLayer.data

    Rectangle {
        anchors.fill: parent
        color: view.screen ? view.screen.backgroundColor : "white"
    }

    Item {
        id: contentLayer
        anchors.fill: parent
    }

    BusyIndicator {
        anchors.centerIn: parent
        z: 10
        running: view.screen ? view.screen.hud : false
        visible: running
    }

    Repeater {
        model: view.screen ? view.screen.childScreens : []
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
