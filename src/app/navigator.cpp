/*
 * Owns the window's root through a weak pointer and derives everything else from its type: a
 * NavigationStack root is the sign-in stack, and a HomePage root supplies the tabs and the
 * selected stack. setRoot swaps roots with the appearance hooks around rootChanged, and during
 * launch appearance can be held until windowWillShow. Push, pop and tab calls go to the current
 * stack, and a screen that cannot be placed is retired rather than left unowned. The
 * current-screen lookup is one process-wide function installed by the delegate.
 */
#include "navigator.h"

#include "homepage.h"
#include "navigationstack.h"

namespace {
// Global rather than per Navigator, so getCurrentVC can be static; it stays empty until
// setCurrentVCProvider is called.
std::function<ViewController *()> g_currentVCProvider;
} // namespace

Navigator::Navigator(QObject *parent) : QObject(parent) {}

Navigator::~Navigator() = default;

void Navigator::setRoot(ViewController *root)
{
    if (!root || root == m_root)
        return;
    ViewController *old = m_root;
    // The old root got appear hooks only if it was not still waiting for the window, so only then
    // does it get disappear hooks.
    const bool oldAppeared = old && !m_rootWaitsToAppear;
    root->setParent(this);
    m_root = root;
    // Under a held appearance the new root only loads here; windowWillShow runs its appear hooks
    // later.
    m_rootWaitsToAppear = m_holdAppearance;
    root->loadViewIfNeeded();
    if (oldAppeared)
        old->beginAppearanceTransition(false, false);
    if (!m_rootWaitsToAppear)
        root->beginAppearanceTransition(true, false);
    emit rootChanged();
    // The first root ends the launch screen; the flag is cleared after rootChanged, so the view
    // already has the root when the launch screen goes.
    if (m_launchScreen) {
        m_launchScreen = false;
        emit launchScreenChanged();
    }
    if (oldAppeared)
        old->endAppearanceTransition();
    if (!m_rootWaitsToAppear)
        root->endAppearanceTransition();
    // Retired last, after its disappear hooks and the signal.
    if (old)
        ViewController::retire(old);
}

ViewController *Navigator::getCurrentVC()
{
    return g_currentVCProvider ? g_currentVCProvider() : nullptr;
}

void Navigator::setCurrentVCProvider(std::function<ViewController *()> provider)
{
    g_currentVCProvider = std::move(provider);
}

void Navigator::showLaunchScreen()
{
    if (m_launchScreen || m_root)
        return;
    m_launchScreen = true;
    emit launchScreenChanged();
}

void Navigator::windowWillShow()
{
    // Clearing the hold first makes every later root appear at once, even when no root is waiting
    // now.
    m_holdAppearance = false;
    if (!m_root || !m_rootWaitsToAppear)
        return;
    m_rootWaitsToAppear = false;
    m_root->beginAppearanceTransition(true, false);
    m_root->endAppearanceTransition();
}

NavigationStack *Navigator::setSignInRoot(ViewController *signInScreen)
{
    if (!signInScreen)
        return nullptr;
    // The stack owns the screen, and setRoot then reparents the stack to this navigator.
    auto *stack = new NavigationStack(signInScreen);
    setRoot(stack);
    return stack;
}

Navigator::RootKind Navigator::rootKind() const
{
    if (home())
        return RootKind::Home;
    if (signInStack())
        return RootKind::SignIn;
    return RootKind::None;
}

NavigationStack *Navigator::signInStack() const
{
    return qobject_cast<NavigationStack *>(m_root.data());
}

HomePage *Navigator::home() const
{
    return qobject_cast<HomePage *>(m_root.data());
}

int Navigator::stackCount() const
{
    if (HomePage *h = home())
        return h->count();
    // Without a home there is one stack, at index 0, for sign-in, and zero stacks before any root
    // is set.
    return signInStack() ? 1 : 0;
}

NavigationStack *Navigator::navigationStack(int index) const
{
    if (HomePage *h = home())
        return h->tab(index);
    return index == 0 ? signInStack() : nullptr;
}

QList<ViewController *> Navigator::stack(int index) const
{
    NavigationStack *s = navigationStack(index);
    return s ? s->screens() : QList<ViewController *>();
}

NavigationStack *Navigator::currentStack() const
{
    if (HomePage *h = home())
        return h->selectedStack();
    return signInStack();
}

ViewController *Navigator::topScreen() const
{
    NavigationStack *s = currentStack();
    return s ? s->topScreen() : nullptr;
}

bool Navigator::isOnShow(const ViewController *screen) const
{
    return screen && screen->isVisible();
}

bool Navigator::push(ViewController *screen, bool animated)
{
    if (!screen)
        return false;
    NavigationStack *s = currentStack();
    // A screen already in a stack is refused and left alone; an unowned screen with nowhere to go
    // is retired so that it does not stay unowned.
    if (!s || screen->navigationController()) {
        if (!screen->navigationController())
            ViewController::retire(screen);
        return false;
    }
    s->push(screen, animated);
    return true;
}

bool Navigator::pushOnTab(int tab, ViewController *screen, bool animated)
{
    if (!screen)
        return false;
    HomePage *h = home();
    NavigationStack *s = h ? h->tab(tab) : nullptr;
    if (!s || screen->navigationController()) {
        if (!screen->navigationController())
            ViewController::retire(screen);
        return false;
    }
    s->push(screen, animated);
    return true;
}

bool Navigator::pop(bool animated)
{
    NavigationStack *s = currentStack();
    // NavigationStack::pop answers nullptr when only the root is left, which reads as false here.
    return s && s->pop(animated);
}

void Navigator::popTo(ViewController *screen, bool animated)
{
    // Goes to the stack that holds the screen, which may be a tab not on show rather than the
    // current stack.
    if (NavigationStack *s = screen ? screen->navigationController() : nullptr)
        s->popTo(screen, animated);
}

void Navigator::popToRoot(bool animated)
{
    if (NavigationStack *s = currentStack())
        s->popToRoot(animated);
}

namespace {
void warnLoaded(ViewController *controller)
{
    if (!controller)
        return;
    // A controller may let go of screens while it is told: walk copies, by weak pointers.
    const QPointer<ViewController> guard(controller);
    if (controller->isViewLoaded())
        controller->didReceiveMemoryWarning();
    // The warned controller may have been deleted while it was told; in that case the walk stops
    // without touching it.
    if (!guard)
        return;
    QList<QPointer<ViewController>> inside;
    // The pointers are gathered before recursing, and a null one that reaches warnLoaded is
    // ignored.
    if (auto *home = qobject_cast<HomePage *>(controller)) {
        for (NavigationStack *stack : home->tabs())
            inside.append(stack);
    } else if (auto *stack = qobject_cast<NavigationStack *>(controller)) {
        for (ViewController *screen : stack->screens())
            inside.append(screen);
    }
    for (ViewController *child : controller->childScreens())
        inside.append(child);
    for (const QPointer<ViewController> &next : std::as_const(inside))
        warnLoaded(next);
}
} // namespace

void Navigator::didReceiveMemoryWarning()
{
    warnLoaded(m_root);
}

int Navigator::selectedTab() const
{
    HomePage *h = home();
    return h ? h->selectedIndex() : -1;
}

void Navigator::selectTab(int index)
{
    if (HomePage *h = home())
        h->setSelectedIndex(index);
}

void Navigator::setTabBadge(int index, const QString &text)
{
    if (HomePage *h = home())
        h->setBadge(index, text);
}

QString Navigator::tabBadge(int index) const
{
    HomePage *h = home();
    return h ? h->badge(index) : QString();
}

void Navigator::setTabBarHidden(ViewController *screen, bool hidden)
{
    if (screen)
        screen->setHidesBottomBarWhenPushed(hidden);
}

bool Navigator::tabBarVisible() const
{
    HomePage *h = home();
    return h && h->tabBarVisible();
}

void Navigator::presentChild(ViewController *parent, ViewController *child)
{
    // With a parent, the parent presents the child. Without one, an unowned child is retired as
    // push does, and a child already held elsewhere is left alone.
    if (parent)
        parent->presentChild(child);
    else if (child && !child->parentScreen() && !child->navigationController())
        ViewController::retire(child);
}

void Navigator::dismissChild(ViewController *child)
{
    if (child && child->parentScreen())
        child->parentScreen()->dismissChild(child);
}

void Navigator::setStatusBarHidden(bool hidden)
{
    // Equal values emit nothing; both status-bar setters share statusBarChanged.
    if (m_statusBarHidden == hidden)
        return;
    m_statusBarHidden = hidden;
    emit statusBarChanged();
}

void Navigator::setStatusBarLight(bool light)
{
    if (m_statusBarLight == light)
        return;
    m_statusBarLight = light;
    emit statusBarChanged();
}
