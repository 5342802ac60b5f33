#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class NavigationStack;
class HomePage;

// Base of everything the window shows: screens, navigation stacks and the home tab bar.
//
// A controller is a plain QObject with the lifecycle of a phone platform's view controller. Its
// hooks are called by its container (a navigation stack, the home, the navigator), never by QML:
//   viewDidLoad                                  once, before the controller first appears
//   viewWillAppear / viewDidAppear               each time it comes on show
//   viewWillDisappear / viewDidDisappear         each time it leaves the show
// Its QML view (viewUrl) only lays out and binds; it reads the controller's properties and calls
// its invokable actions.
class ViewController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made in C++")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QUrl viewUrl READ viewUrl CONSTANT)
    Q_PROPERTY(QString className READ className CONSTANT)
    Q_PROPERTY(bool hidesBottomBarWhenPushed READ hidesBottomBarWhenPushed WRITE setHidesBottomBarWhenPushed
                   NOTIFY hidesBottomBarWhenPushedChanged)
    Q_PROPERTY(bool navigationBarHidden READ navigationBarHidden WRITE setNavigationBarHidden NOTIFY
                   navigationBarHiddenChanged)
    Q_PROPERTY(bool onShow READ isOnShow NOTIFY appearanceChanged)
    Q_PROPERTY(QList<QObject *> childScreens READ childScreenObjects NOTIFY childScreensChanged)

public:
    enum class Appearance
    {
        Disappeared,
        Appearing,
        Appeared,
        Disappearing
    };
    Q_ENUM(Appearance)

    explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    // The QML file that shows this controller (ScreenRegistry); containers have none.
    QUrl viewUrl() const;
    QString className() const { return QString::fromLatin1(metaObject()->className()); }

    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBar; }
    void setHidesBottomBarWhenPushed(bool hide);
    bool navigationBarHidden() const { return m_navigationBarHidden; }
    void setNavigationBarHidden(bool hidden);

    bool isViewLoaded() const { return m_viewLoaded; }
    // Runs viewDidLoad once.
    void loadViewIfNeeded();

    Appearance appearance() const { return m_appearance; }
    // Appearing or appeared.
    bool isOnShow() const;
    // On show, or a child screen whose parent is visible.
    bool isVisible() const;

    // The navigation stack holding this screen; nullptr once popped or before it is pushed.
    NavigationStack *navigationController() const;
    // The home whose tabs hold this screen's stack, or nullptr.
    HomePage *tabBarController() const;
    // For a child screen: the screen it is shown over.
    ViewController *parentScreen() const { return m_parentScreen; }

    // A screen shown over this one behind a dimming layer (taking ownership). The child runs its
    // load step at once and never gets appear hooks.
    void presentChild(ViewController *child);
    // Takes the child down; it is deleted soon after.
    void dismissChild(ViewController *child);
    QList<ViewController *> childScreens() const;

    // Appearance transitions, as containers drive them; each runs the matching hook once.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // Hands a controller that has left the window to the event loop for deletion: it is detached now
    // (no container reaches it any more) and deleted once the views showing it have gone.
    static void retire(ViewController *controller);

    // Lifecycle hooks; overrides call the base.
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    // Memory runs low: a loaded controller lets go of what it can make again (the Navigator sends
    // it to every loaded controller in the window). The base keeps everything.
    virtual void didReceiveMemoryWarning() {}

signals:
    void titleChanged();
    void hidesBottomBarWhenPushedChanged();
    void navigationBarHiddenChanged();
    void appearanceChanged();
    void childScreensChanged();

protected:
    // Marks a controller that has left the window; containers override to detach what they hold.
    virtual void willRetire();

private:
    friend class NavigationStack;
    QList<QObject *> childScreenObjects() const;
    void setAppearance(Appearance appearance);

    QString m_title;
    bool m_hidesBottomBar = false;
    bool m_navigationBarHidden = false;
    bool m_viewLoaded = false;
    bool m_transitionAnimated = false;
    Appearance m_appearance = Appearance::Disappeared;
    QPointer<NavigationStack> m_navigationController;
    QPointer<ViewController> m_parentScreen;
    QList<QPointer<ViewController>> m_children;
};
