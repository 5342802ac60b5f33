/*
 * Holds the home's tab stacks through weak pointers, keeps the selected index and passes
 * appearance hooks to the selected stack only. Each stack is watched, so a screen above its root
 * that asks to hide the bottom bar hides the tab bar. Replacing tabs, switching tabs and changes
 * to a stack's screens all work that out again. Retiring the home empties the list before retiring
 * each stack.
 */
#include "homepage.h"

#include "appdelegate.h"
#include "homeinfo.h"
#include "kmrlayout.h"
#include "navigationstack.h"

HomePage::HomePage(QObject *parent) : ViewController(parent)
{
    addTabControllers();
}

HomePage::~HomePage() = default;

void HomePage::addTabControllers()
{
    setTintColor(KmrLayout::accentColor());
    setViewControllers(HomeInfo::pageControllers());
}

void HomePage::setViewControllers(const QList<NavigationStack *> &stacks)
{
    // The old tabs are taken before clearing, so those missing from the new list can be retired
    // after the new ones are announced.
    const QList<NavigationStack *> old = tabs();
    m_tabs.clear();
    for (NavigationStack *stack : stacks) {
        stack->setParent(this);
        m_tabs.append(stack);
        watch(stack);
    }
    m_selectedIndex = 0;
    emit tabsChanged();
    emit selectedIndexChanged();
    for (NavigationStack *stack : old) {
        if (!stacks.contains(stack))
            retire(stack);
    }
    // Only a home on show gives the new selected stack a full appear pass, begun and ended at once
    // without animation.
    if (isOnShow()) {
        if (NavigationStack *stack = selectedStack()) {
            stack->beginAppearanceTransition(true, false);
            stack->endAppearanceTransition();
        }
    }
    updateTabBarVisible();
}

QList<NavigationStack *> HomePage::tabs() const
{
    QList<NavigationStack *> list;
    // Stacks deleted elsewhere leave null pointers; they are skipped, so indexes count only live
    // stacks.
    for (const QPointer<NavigationStack> &s : m_tabs) {
        if (s)
            list.append(s);
    }
    return list;
}

QList<QObject *> HomePage::tabObjects() const
{
    QList<QObject *> list;
    for (NavigationStack *s : tabs())
        list.append(s);
    return list;
}

NavigationStack *HomePage::tab(int index) const
{
    const QList<NavigationStack *> list = tabs();
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}

void HomePage::setSelectedIndex(int index)
{
    NavigationStack *to = tab(index);
    // Reselecting the current index, or choosing an index without a stack, does nothing and emits
    // nothing.
    if (!to || index == m_selectedIndex)
        return;
    NavigationStack *from = selectedStack();
    m_selectedIndex = index;
    // Both tops begin their transitions before selectedIndexChanged and end them after it.
    if (isOnShow()) {
        if (from)
            from->beginAppearanceTransition(false, false);
        to->beginAppearanceTransition(true, false);
        emit selectedIndexChanged();
        if (from)
            from->endAppearanceTransition();
        to->endAppearanceTransition();
    } else {
        emit selectedIndexChanged();
    }
    updateTabBarVisible();
}

void HomePage::setTintColor(const QColor &color)
{
    if (m_tintColor == color)
        return;
    m_tintColor = color;
    emit tintColorChanged();
}

void HomePage::setKeyboardBar(KeyboardBar *bar)
{
    if (m_keyboardBar == bar)
        return;
    // Following destroyed lets the property report the bar's going, because the QPointer turns
    // null without a signal of its own.
    if (m_keyboardBar)
        disconnect(m_keyboardBar, &QObject::destroyed, this, &HomePage::keyboardBarChanged);
    m_keyboardBar = bar;
    if (bar)
        connect(bar, &QObject::destroyed, this, &HomePage::keyboardBarChanged);
    emit keyboardBarChanged();
}

bool HomePage::tabBarVisible() const
{
    return m_tabBarVisible;
}

void HomePage::updateTabBarVisible()
{
    bool visible = true;
    if (NavigationStack *stack = selectedStack()) {
        const QList<ViewController *> screens = stack->screens();
        // The loop starts at 1: the root of a stack never hides the bar, only screens pushed above
        // it.
        for (qsizetype i = 1; i < screens.size(); ++i) {
            if (screens.at(i)->hidesBottomBarWhenPushed())
                visible = false;
        }
    }
    if (visible == m_tabBarVisible)
        return;
    m_tabBarVisible = visible;
    emit tabBarVisibleChanged();
}

void HomePage::watch(NavigationStack *stack)
{
    // Each time the stack's screens change, every screen is connected again; UniqueConnection
    // keeps a screen that is already connected from getting a second connection.
    auto follow = [this, stack] {
        for (ViewController *screen : stack->screens())
            connect(screen, &ViewController::hidesBottomBarWhenPushedChanged, this,
                    &HomePage::updateTabBarVisible, Qt::UniqueConnection);
        updateTabBarVisible();
    };
    connect(stack, &NavigationStack::screensChanged, this, follow);
    follow();
}

void HomePage::setBadge(int index, const QString &text)
{
    if (NavigationStack *stack = tab(index))
        stack->setBadgeValue(text);
}

QString HomePage::badge(int index) const
{
    NavigationStack *stack = tab(index);
    return stack ? stack->badgeValue() : QString();
}

void HomePage::viewWillAppear(bool animated)
{
    // The tab bar's own appear step hands the appearance to the selected tab first.
    ViewController::viewWillAppear(animated);
    if (NavigationStack *stack = selectedStack())
        stack->beginAppearanceTransition(true, animated);
    // The badge goes on tab 1 only with at least two tabs and a count of 1 or more; a count of 0
    // leaves the present badge as it is.
    const qint64 badgeNumber = AppDelegate::appDeg()->badgeNumber();
    if (count() >= 2 && badgeNumber >= 1)
        setBadge(1, QString::number(badgeNumber));
}

void HomePage::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    if (NavigationStack *stack = selectedStack())
        stack->endAppearanceTransition();
}

void HomePage::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (NavigationStack *stack = selectedStack())
        stack->beginAppearanceTransition(false, animated);
}

void HomePage::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (NavigationStack *stack = selectedStack())
        stack->endAppearanceTransition();
}

void HomePage::willRetire()
{
    ViewController::willRetire();
    const QList<NavigationStack *> list = tabs();
    // The list is emptied and announced first, so tabs() is already empty while each stack
    // retires.
    m_tabs.clear();
    emit tabsChanged();
    for (NavigationStack *stack : list)
        retire(stack);
}
