import QtQuick
import ShopApp

// What the window shows while the launch waits for its first screen: the logo, at the size the
// sign-in screen gives it, in the middle of the window's own background.
Item {
    id: launch

    Image {
        objectName: "launchLogo"
        anchors.centerIn: parent
        width: 84
        height: 38
        source: KmrLayout.image("ic_logo")
        fillMode: Image.PreserveAspectFit
    }
}
