/*
 * Implements the controller base: setters signal only on a real change, a four-state appearance
 * steps through begin and end transitions that call the hooks, and child screens are held by
 * guarded pointers. Controllers leave through retire, which runs willRetire (retiring children
 * first), cuts their links to container and parent screen, moves them under one shared holder and
 * queues their deletion.
 */
#include "viewcontroller.h"

#include "homepage.h"
#include "navigationstack.h"
#include "screenregistry.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {
// Retired controllers wait here for their deletion; whatever the event loop never reached goes with
// the application object.
QObject *retirementHome()
{
    // The holder is made again if it has been deleted, and goes with the application object.
    static QPointer<QObject> home;
    if (!home) {
        home = new QObject(QCoreApplication::instance());
        home->setObjectName(QStringLiteral("retiredControllers"));
    }
    return home;
}
} // namespace

ViewController::ViewController(QObject *parent) : QObject(parent) {}

ViewController::~ViewController() = default;

void ViewController::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void ViewController::setHidesBottomBarWhenPushed(bool hide)
{
    if (m_hidesBottomBar == hide)
        return;
    m_hidesBottomBar = hide;
    emit hidesBottomBarWhenPushedChanged();
}

void ViewController::setNavigationBarHidden(bool hidden)
{
    if (m_navigationBarHidden == hidden)
        return;
    m_navigationBarHidden = hidden;
    emit navigationBarHiddenChanged();
}

void ViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    viewDidLoad();
}

bool ViewController::isOnShow() const
{
    return m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared;
}

bool ViewController::isVisible() const
{
    // A child screen is visible exactly when the screen at the root of its parent chain is on
    // show.
    if (m_parentScreen)
        return m_parentScreen->isVisible();
    return isOnShow();
}

NavigationStack *ViewController::navigationController() const
{
    return m_navigationController;
}

HomePage *ViewController::tabBarController() const
{
    // Walks QObject parents, so a screen finds its home only while the ownership chain leads
    // there.
    for (QObject *o = parent(); o; o = o->parent()) {
        if (auto *home = qobject_cast<HomePage *>(o))
            return home;
    }
    return nullptr;
}

void ViewController::presentChild(ViewController *child)
{
    // Null, the screen itself and a child already shown are ignored.
    if (!child || child == this || m_children.contains(child))
        return;
    child->setParent(this);
    child->m_parentScreen = this;
    m_children.append(child);
    child->loadViewIfNeeded();
    emit childScreensChanged();
}

void ViewController::dismissChild(ViewController *child)
{
    if (!child || !m_children.contains(child))
        return;
    // Removing before retire leaves retire nothing to remove, so childScreensChanged goes out
    // once.
    m_children.removeAll(child);
    emit childScreensChanged();
    retire(child);
}

QList<ViewController *> ViewController::childScreens() const
{
    QList<ViewController *> list;
    // Guarded pointers turn null when a child is deleted; such entries are left out.
    for (const QPointer<ViewController> &c : m_children) {
        if (c)
            list.append(c);
    }
    return list;
}

QList<QObject *> ViewController::childScreenObjects() const
{
    QList<QObject *> list;
    for (ViewController *c : childScreens())
        list.append(c);
    return list;
}

void ViewController::setAppearance(Appearance appearance)
{
    if (m_appearance == appearance)
        return;
    // appearanceChanged follows onShow only: Appearing to Appeared sends nothing, Appeared to
    // Disappearing sends it.
    const bool wasOnShow = isOnShow();
    m_appearance = appearance;
    if (wasOnShow != isOnShow())
        emit appearanceChanged();
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    // The flag is kept for the did-hook that endAppearanceTransition calls.
    m_transitionAnimated = animated;
    if (appearing) {
        // A repeated begin in the same direction does nothing, so each hook runs once per
        // transition.
        if (m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared)
            return;
        loadViewIfNeeded();
        setAppearance(Appearance::Appearing);
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappearing || m_appearance == Appearance::Disappeared)
            return;
        setAppearance(Appearance::Disappearing);
        viewWillDisappear(animated);
    }
}

void ViewController::endAppearanceTransition()
{
    if (m_appearance == Appearance::Appearing) {
        setAppearance(Appearance::Appeared);
        viewDidAppear(m_transitionAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        setAppearance(Appearance::Disappeared);
        viewDidDisappear(m_transitionAnimated);
    }
}

void ViewController::viewWillAppear(bool animated)
{
    Q_UNUSED(animated)
}

void ViewController::viewDidAppear(bool animated)
{
    Q_UNUSED(animated)
}

void ViewController::viewWillDisappear(bool animated)
{
    Q_UNUSED(animated)
}

void ViewController::viewDidDisappear(bool animated)
{
    Q_UNUSED(animated)
}

void ViewController::willRetire()
{
    // The list is emptied and announced before the children are retired, so childScreens never
    // lists a retiring child.
    const QList<ViewController *> children = childScreens();
    m_children.clear();
    if (!children.isEmpty())
        emit childScreensChanged();
    for (ViewController *child : children)
        retire(child);
}

void ViewController::retire(ViewController *controller)
{
    // A controller already under the holder has been retired, so a second call returns at once.
    if (!controller || controller->parent() == retirementHome())
        return;
    // willRetire runs first, so containers and children are detached before this controller is
    // moved.
    controller->willRetire();
    controller->m_navigationController = nullptr;
    if (ViewController *parentScreen = controller->m_parentScreen) {
        controller->m_parentScreen = nullptr;
        if (parentScreen->m_children.removeAll(controller) > 0)
            emit parentScreen->childScreensChanged();
    }
    // The new parent also keeps the deletion of the former parent from deleting the controller at
    // once.
    controller->setParent(retirementHome());
    // Views that show the controller are torn down by signals already sent; their own deferred
    // deletions are queued before this call runs, so the controller outlives every binding on it.
    QMetaObject::invokeMethod(controller, &QObject::deleteLater, Qt::QueuedConnection);
}

QUrl ViewController::viewUrl() const
{
    return ScreenRegistry::viewUrl(metaObject());
}
