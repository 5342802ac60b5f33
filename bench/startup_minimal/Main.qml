import QtQuick
import QtQuick.Controls

ApplicationWindow {
    // Chinese labels (startup_minimal --chinese): the same window with texts in the client's language.
    property bool chinese: false

    width: 375
    height: 667
    title: "Minimal"

    header: ToolBar {
        Label {
            anchors.centerIn: parent
            text: chinese ? "平台发单" : "Title"
        }
    }

    footer: TabBar {
        TabButton { text: chinese ? "发单" : "One" }
        TabButton { text: chinese ? "订单" : "Two" }
        TabButton { text: chinese ? "我的" : "Three" }
    }
}
