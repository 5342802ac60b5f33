import QtQuick
import ShopApp

// The client's window, phone-sized: the Navigator's root (the sign-in stack or the home), the
// shared alerts and the toast. It shows what the C++ side holds and reports only the user's taps.
Window {
    id: shell

    required property Navigator navigator
    required property ToastService toast
    required property AlertModel reloginAlert
    required property AlertModel noticeAlert
    // A telephone number to be called by hand (where nothing takes "tel:" addresses).
    property AlertModel dialAlert: null

    width: KmrLayout.screenWidth
    height: KmrLayout.screenHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    color: "white"
    title: qsTr("商家配送")

    function showRoot() {
        // A field of the old root that had the keyboard hands it to the loader, not to the new root:
        // what is still being typed (a Tab to the next field included) reaches none of its fields.
        if (rootLoader.activeFocus)
            rootLoader.forceActiveFocus();
        const kind = shell.navigator.rootKind;
        if (kind === Navigator.SignIn)
            rootLoader.setSource(Qt.resolvedUrl("NavigationContainer.qml"), { stack: shell.navigator.signInStack });
        else if (kind === Navigator.Home)
            rootLoader.setSource(Qt.resolvedUrl("HomeView.qml"), { home: shell.navigator.home, navigator: shell.navigator });
        else
            rootLoader.source = "";
    }

    Loader {
        id: rootLoader
        anchors.fill: parent
        // Keys meant for a root that went are dropped here until a field of the new one is tapped;
        // keys from a field of the root pass on as before.
        Keys.onPressed: event => event.accepted = shell.activeFocusItem === rootLoader
    }

    Connections {
        target: shell.navigator
        function onRootChanged() { shell.showRoot() }
    }
    Component.onCompleted: showRoot()

    // Built only when the window has to show before its first screen (a slow credential store).
    Loader {
        objectName: "launchScreen"
        anchors.fill: parent
        active: shell.navigator.launchScreenShown
        source: "LaunchScreen.qml"
    }

    // The alerts and the toast are built when they show (and dropped when they hide): a start
    // builds and lays out nothing that is not on screen.
    Loader {
        anchors.fill: parent
        z: 150
        active: shell.reloginAlert.visible
        sourceComponent: AlertView {
            alert: shell.reloginAlert
        }
    }
    Loader {
        anchors.fill: parent
        z: 150
        active: shell.noticeAlert.visible
        sourceComponent: AlertView {
            alert: shell.noticeAlert
        }
    }
    Loader {
        anchors.fill: parent
        z: 150
        active: shell.dialAlert !== null && shell.dialAlert.visible
        sourceComponent: AlertView {
            alert: shell.dialAlert
        }
    }
    Loader {
        anchors.fill: parent
        z: 200
        active: shell.toast.showing
        sourceComponent: Item {
            ToastView {
                service: shell.toast
            }
        }
    }
}
