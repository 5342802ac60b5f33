#pragma once

#include "keyboardbar.h"
#include "navigationstack.h"
#include "viewcontroller.h"

#include <QColor>
#include <QList>
#include <QPointer>

// The signed-in home: a tab bar with one navigation stack per tab, built from the tab-page list
// (index 0 send orders, 1 order list, 2 settings). A new home starts on tab 0 with fresh roots.
class HomePage : public ViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home is made by the application delegate")
    Q_PROPERTY(QList<QObject *> tabs READ tabObjects NOTIFY tabsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(NavigationStack *selectedStack READ selectedStack NOTIFY selectedIndexChanged)
    Q_PROPERTY(QColor tintColor READ tintColor NOTIFY tintColorChanged)
    Q_PROPERTY(bool tabBarVisible READ tabBarVisible NOTIFY tabBarVisibleChanged)
    Q_PROPERTY(KeyboardBar *keyboardBar READ keyboardBar NOTIFY keyboardBarChanged)

public:
    // Builds the tabs (addTabControllers).
    explicit HomePage(QObject *parent = nullptr);
    ~HomePage() override;

    // Tints the bar RGB(247,134,66) and takes the tab stacks from the tab-page list.
    void addTabControllers();
    // Replaces the tabs (taking ownership); the first tab is selected.
    void setViewControllers(const QList<NavigationStack *> &stacks);

    QList<NavigationStack *> tabs() const;
    NavigationStack *tab(int index) const;
    int count() const { return int(tabs().size()); }

    int selectedIndex() const { return m_selectedIndex; }
    // Switches tabs, running the hooks of both tops when the home is on show; an index out of range
    // changes nothing.
    void setSelectedIndex(int index);
    NavigationStack *selectedStack() const { return tab(m_selectedIndex); }

    QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor &color);

    // False while a screen above the root of the selected stack asked to hide the bar.
    bool tabBarVisible() const;

    // The "完成" bar over the keyboard, shown above every screen of the home (held weakly; the screen
    // that made it keeps it).
    KeyboardBar *keyboardBar() const { return m_keyboardBar; }
    void setKeyboardBar(KeyboardBar *bar);

    void setBadge(int index, const QString &text);
    QString badge(int index) const;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

signals:
    void tabsChanged();
    void selectedIndexChanged();
    void tintColorChanged();
    void tabBarVisibleChanged();
    void keyboardBarChanged();

protected:
    void willRetire() override;

private:
    QList<QObject *> tabObjects() const;
    void watch(NavigationStack *stack);
    void updateTabBarVisible();

    QList<QPointer<NavigationStack>> m_tabs;
    int m_selectedIndex = 0;
    QColor m_tintColor;
    bool m_tabBarVisible = true;
    QPointer<KeyboardBar> m_keyboardBar;
};
