/*
 * Holds the stack as weak pointers, so a screen deleted elsewhere simply drops out of screens(),
 * which every query rebuilds. push and popTo change the list first; when the stack is on show,
 * they bracket the screensChanged signal with begin and end appearance transitions on the outgoing
 * and incoming screens. Removed screens are retired only after that. The four appearance overrides
 * forward the stack's own transitions to its top screen.
 */
#include "navigationstack.h"

NavigationStack::NavigationStack(ViewController *root, QObject *parent) : ViewController(parent)
{
    if (root) {
        adopt(root);
        m_screens.append(root);
    }
}

NavigationStack::~NavigationStack() = default;

QList<ViewController *> NavigationStack::screens() const
{
    QList<ViewController *> list;
    // Skipping nulls means depth, top and root count only live screens; for example, A, a deleted
    // screen and C give depth 2 and top C.
    for (const QPointer<ViewController> &s : m_screens) {
        if (s)
            list.append(s);
    }
    return list;
}

QList<QObject *> NavigationStack::screenObjects() const
{
    QList<QObject *> list;
    for (ViewController *s : screens())
        list.append(s);
    return list;
}

ViewController *NavigationStack::topScreen() const
{
    const QList<ViewController *> list = screens();
    return list.isEmpty() ? nullptr : list.constLast();
}

ViewController *NavigationStack::rootScreen() const
{
    const QList<ViewController *> list = screens();
    return list.isEmpty() ? nullptr : list.constFirst();
}

bool NavigationStack::contains(const ViewController *screen) const
{
    return screen && screens().contains(const_cast<ViewController *>(screen));
}

void NavigationStack::adopt(ViewController *screen)
{
    screen->setParent(this);
    // This back-reference is what later makes push refuse the screen for any other stack.
    screen->m_navigationController = this;
}

void NavigationStack::changed(bool animated)
{
    m_lastAnimated = animated;
    emit screensChanged(animated);
}

void NavigationStack::push(ViewController *screen, bool animated)
{
    // Refuses null, the stack itself, and any screen already in a stack or presented as a child,
    // so a screen never has two holders.
    if (!screen || screen == this || screen->navigationController() || screen->parentScreen())
        return;
    ViewController *below = topScreen();
    adopt(screen);
    m_screens.append(screen);
    // Off show only the list changes, with no load and no hooks; the top screen gets them through
    // viewWillAppear when the stack comes on show.
    if (!isOnShow()) {
        changed(animated);
        return;
    }
    // Loaded first so that its viewDidLoad runs before any appearance hook.
    screen->loadViewIfNeeded();
    if (below)
        below->beginAppearanceTransition(false, animated);
    screen->beginAppearanceTransition(true, animated);
    changed(animated);
    if (below)
        below->endAppearanceTransition();
    screen->endAppearanceTransition();
}

ViewController *NavigationStack::pop(bool animated)
{
    const QList<ViewController *> list = screens();
    if (list.size() < 2)
        return nullptr;
    ViewController *top = list.constLast();
    // pop is popTo the screen under the top: with A, B, C it pops to B and returns C.
    popTo(list.at(list.size() - 2), animated);
    return top;
}

void NavigationStack::popTo(ViewController *screen, bool animated)
{
    const QList<ViewController *> list = screens();
    const qsizetype at = list.indexOf(screen);
    // If the screen is not found or is already the top, nothing changes and no signal is sent.
    if (at < 0 || at == list.size() - 1)
        return;
    ViewController *top = list.constLast();
    const QList<ViewController *> removed = list.mid(at + 1);
    // Rebuilt from the filtered list, which also drops entries whose screens were deleted.
    m_screens.clear();
    for (ViewController *s : list.mid(0, at + 1))
        m_screens.append(s);

    if (isOnShow()) {
        top->beginAppearanceTransition(false, animated);
        screen->beginAppearanceTransition(true, animated);
        changed(animated);
        top->endAppearanceTransition();
        screen->endAppearanceTransition();
    } else {
        changed(animated);
    }
    // Retired after the signal and the hooks, so both still see live objects. Only the screen that
    // was on top gets disappearance hooks; the ones under it get none.
    for (ViewController *s : removed)
        retire(s);
}

void NavigationStack::popToRoot(bool animated)
{
    popTo(rootScreen(), animated);
}

void NavigationStack::setTabTitle(const QString &title)
{
    if (m_tabTitle == title)
        return;
    m_tabTitle = title;
    emit tabItemChanged();
}

void NavigationStack::setTabImage(const QString &image)
{
    if (m_tabImage == image)
        return;
    m_tabImage = image;
    emit tabItemChanged();
}

void NavigationStack::setTabSelectedImage(const QString &image)
{
    if (m_tabSelectedImage == image)
        return;
    m_tabSelectedImage = image;
    emit tabItemChanged();
}

void NavigationStack::setBadgeValue(const QString &badge)
{
    if (m_badgeValue == badge)
        return;
    m_badgeValue = badge;
    emit tabItemChanged();
}

void NavigationStack::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (ViewController *top = topScreen())
        top->beginAppearanceTransition(true, animated);
}

void NavigationStack::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    if (ViewController *top = topScreen())
        top->endAppearanceTransition();
}

void NavigationStack::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (ViewController *top = topScreen())
        top->beginAppearanceTransition(false, animated);
}

void NavigationStack::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (ViewController *top = topScreen())
        top->endAppearanceTransition();
}

void NavigationStack::willRetire()
{
    ViewController::willRetire();
    // The list is copied, then cleared and signalled, and only then retired, so the view lets go
    // of the screens before they are retired.
    const QList<ViewController *> list = screens();
    m_screens.clear();
    changed(false);
    for (ViewController *s : list)
        retire(s);
}
