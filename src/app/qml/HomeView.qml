import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ShopApp

// The home: the selected tab's navigation stack over the tab bar, and the "完成" bar over the
// keyboard in the window's overlay, above whichever screen is shown.
Item {
    id: homeView

    property HomePage home
    property Navigator navigator

    StackLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: tabBar.visible ? tabBar.top : parent.bottom
        currentIndex: homeView.home ? homeView.home.selectedIndex : 0

        Repeater {
            model: homeView.home ? homeView.home.tabs : []
            delegate: NavigationContainer {
                required property var modelData
                stack: modelData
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
