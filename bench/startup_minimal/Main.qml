import QtQuick
import QtQuick.Controls

ApplicationWindow {
    width: 375
    height: 667
    title: "Minimal"

    header: ToolBar {
        Label {
            anchors.centerIn: parent
            text: "Title"
        }
    }

    footer: TabBar {
        TabButton { text: "One" }
        TabButton { text: "Two" }
        TabButton { text: "Three" }
    }
}
