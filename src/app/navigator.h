#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "homepage.h"
#include "navigationstack.h"

// The window: its root (nothing, the sign-in navigation stack, or the home tab bar) and the only
// navigation API. Screens, the application delegate and tests navigate through it (or through the
// stack that holds a screen); the QML shell mirrors it and reports only what the user did.
//
// Replacing the root runs old.viewWillDisappear, new.viewDidLoad (first time), new.viewWillAppear,
// old.viewDidDisappear, new.viewDidAppear; the old root, its stacks and screens are then released.
// While the window waits to be shown (the program's launch), a root is loaded but appears only when
// the window shows, as a phone's first screen appears once the launch has returned.
class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window belongs to the application delegate")
    Q_PROPERTY(RootKind rootKind READ rootKind NOTIFY rootChanged)
    Q_PROPERTY(ViewController *root READ rootScreen NOTIFY rootChanged)
    Q_PROPERTY(NavigationStack *signInStack READ signInStack NOTIFY rootChanged)
    Q_PROPERTY(HomePage *home READ home NOTIFY rootChanged)
    Q_PROPERTY(bool keyAndVisible READ isKeyAndVisible NOTIFY rootChanged)
    Q_PROPERTY(bool launchScreenShown READ launchScreenShown NOTIFY launchScreenChanged)
    Q_PROPERTY(bool statusBarHidden READ statusBarHidden NOTIFY statusBarChanged)
    Q_PROPERTY(bool statusBarLight READ statusBarLight NOTIFY statusBarChanged)

public:
    enum class RootKind
    {
        None,
        SignIn,
        Home
    };
    Q_ENUM(RootKind)

    explicit Navigator(QObject *parent = nullptr);
    ~Navigator() override;

    // Makes the controller (a navigation stack or the home) the window's root, taking ownership, and
    // shows the window. The previous root is released with everything it held.
    void setRoot(ViewController *root);
    // The program's launch: a root set from now on appears only at windowWillShow().
    void holdAppearanceUntilShown() { m_holdAppearance = true; }
    // The window is about to draw its first frame: the root waiting for it appears.
    void windowWillShow();
    // The window is shown before it has a root (the launch waits): it shows the launch screen until
    // the first root is set.
    void showLaunchScreen();
    bool launchScreenShown() const { return m_launchScreen; }
    // The sign-in root: a new navigation stack over the screen.
    NavigationStack *setSignInRoot(ViewController *signInScreen);

    RootKind rootKind() const;
    // The window's root controller (the sign-in stack or the home); nullptr before the first root.
    ViewController *rootScreen() const { return m_root; }
    NavigationStack *signInStack() const;
    HomePage *home() const;
    bool isKeyAndVisible() const { return m_root != nullptr; }

    // The stacks of the root: the home's tabs, or the one sign-in stack.
    int stackCount() const;
    NavigationStack *navigationStack(int index) const;
    QList<ViewController *> stack(int index) const;
    // The stack on show and its top screen.
    NavigationStack *currentStack() const;
    ViewController *topScreen() const;
    // True when the controller is on show (a child screen: when its parent is).
    bool isOnShow(const ViewController *screen) const;

    // The screen in front, or nullptr while no screen is shown.
    static ViewController *getCurrentVC();
    // The application delegate tells which window's root is in front; an empty function (the
    // default) answers nullptr.
    static void setCurrentVCProvider(std::function<ViewController *()> provider);

    // On the stack on show; a screen that cannot be placed is deleted. Answers whether it was pushed.
    bool push(ViewController *screen, bool animated = true);
    // On the given tab of the home (nothing but the deletion of the screen without a home).
    bool pushOnTab(int tab, ViewController *screen, bool animated = true);
    // The stack on show: false when only its root is left.
    bool pop(bool animated = true);
    void popTo(ViewController *screen, bool animated = true);
    void popToRoot(bool animated = true);

    // Tabs of the home; -1 and "" without a home.
    int selectedTab() const;
    void selectTab(int index);
    void setTabBadge(int index, const QString &text);
    QString tabBadge(int index) const;
    void setTabBarHidden(ViewController *screen, bool hidden);
    bool tabBarVisible() const;

    // A screen over another behind a dimming layer (see ViewController::presentChild).
    void presentChild(ViewController *parent, ViewController *child);
    void dismissChild(ViewController *child);

    // The status bar: the bases show it light on every appearance.
    bool statusBarHidden() const { return m_statusBarHidden; }
    bool statusBarLight() const { return m_statusBarLight; }
    void setStatusBarHidden(bool hidden);
    void setStatusBarLight(bool light);

    // Memory runs low: every loaded controller in the window gets didReceiveMemoryWarning, the root
    // first, then each stack with its screens from the bottom, each screen before the ones shown
    // over it.
    void didReceiveMemoryWarning();

    // What QML reports: a tap on a tab. The back button and bar buttons go to the screen itself.
    Q_INVOKABLE void tabTapped(int index) { selectTab(index); }

signals:
    void rootChanged();
    void launchScreenChanged();
    void statusBarChanged();

private:
    QPointer<ViewController> m_root;
    bool m_holdAppearance = false;
    bool m_rootWaitsToAppear = false; // the root was set while appearances were held
    bool m_launchScreen = false;
    bool m_statusBarHidden = false;
    bool m_statusBarLight = false;
};
