import QtQuick
import QtQuick.Controls
import ShopApp

// A StackView that mirrors one navigation stack of the Navigator. It never pushes or pops on its
// own: whenever the stack changes it keeps the views of the screens still held, drops the others
// at once and pushes views for the new screens (the last one animated when the change was).
StackView {
    id: view

    property NavigationStack stack

    function sync() {
        const screens = view.stack ? view.stack.screens : [];
        let keep = 0;
        while (keep < view.depth && keep < screens.length) {
            const item = view.get(keep, StackView.DontLoad);
            if (!item || item.screen !== screens[keep])
                break;
            ++keep;
        }
        if (keep < view.depth) {
            if (keep === 0)
                view.clear(StackView.Immediate);
            else
                view.pop(view.get(keep - 1, StackView.DontLoad), StackView.Immediate);
        }
        for (let i = keep; i < screens.length; ++i) {
            const animate = view.stack.lastChangeAnimated && view.depth > 0 && i === screens.length - 1;
            view.push(screens[i].viewUrl, { screen: screens[i] },
                      animate ? StackView.PushTransition : StackView.Immediate);
        }
    }

    onStackChanged: sync()
    Component.onCompleted: sync()

    Connections {
        target: view.stack
        function onScreensChanged() { view.sync() }
    }
}
