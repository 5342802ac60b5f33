import QtQuick
import QtQuick.Controls
import ShopApp

// The home: the selected tab's navigation stack over the tab bar, and the "完成" bar over the
// keyboard in the window's overlay, above whichever screen is shown. A tab's views are built the
// first time it is selected and kept from then on, so a start builds only the first tab's.
Item {
    id: homeView

    property HomePage home
    property Navigator navigator

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: tabBar.visible ? tabBar.top : parent.bottom

        Repeater {
            model: homeView.home ? homeView.home.tabs : []
            delegate: Loader {
                id: page
                required property var modelData
                required property int index
                readonly property bool selected: homeView.home !== null && homeView.home.selectedIndex === index
                property bool seen: false

                anchors.fill: parent
                visible: selected
                active: selected || seen
                onSelectedChanged: if (selected) seen = true
                Component.onCompleted: if (selected) seen = true
                sourceComponent: NavigationContainer {
                    stack: page.modelData
                }
            }
        }
    }
    TabBarView {
        id: tabBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: homeView.home !== null && homeView.home.tabBarVisible
        home: homeView.home
        navigator: homeView.navigator
    }
    KeyboardBarView {
        parent: homeView.Overlay.overlay
        bar: homeView.home ? homeView.home.keyboardBar : null
    }
}
