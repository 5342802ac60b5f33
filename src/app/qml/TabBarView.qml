import QtQuick
import ShopApp

// The home's tab bar: one item per tab (image, title, badge), the selected one in the tint colour.
// A tap only reports to the Navigator, which selects the tab.
Rectangle {
    id: tabBar

    property HomePage home
    property Navigator navigator

    height: KmrLayout.tabBarHeight
    color: "#f9f9f9"

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: "#d9d9d9"
    }

    Row {
        anchors.fill: parent
        Repeater {
            id: items
            model: tabBar.home ? tabBar.home.tabs : []
            delegate: Item {
                id: tabItem
                required property var modelData
                required property int index
                readonly property bool selected: tabBar.home !== null && tabBar.home.selectedIndex === index

                width: tabBar.width / Math.max(1, items.count)
                height: tabBar.height

                Image {
                    id: icon
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: parent.top
                    anchors.topMargin: 5
                    width: 25
                    height: 25
                    sourceSize: Qt.size(50, 50)
                    source: KmrLayout.image(tabItem.selected ? tabItem.modelData.tabSelectedImage
                                                            : tabItem.modelData.tabImage)
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 3
                    text: tabItem.modelData.tabTitle
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: tabItem.selected && tabBar.home ? tabBar.home.tintColor : "#929292"
                }
                Rectangle {
                    visible: tabItem.modelData.badgeValue !== ""
                    anchors.left: icon.right
                    anchors.leftMargin: -8
                    anchors.top: parent.top
                    anchors.topMargin: 2
                    height: 18
                    width: Math.max(18, badgeText.implicitWidth + 10)
                    radius: 9
                    color: "#ff3b30"
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: tabItem.modelData.badgeValue
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 12
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (tabBar.navigator) tabBar.navigator.tabTapped(tabItem.index)
                }
            }
        }
    }
}
