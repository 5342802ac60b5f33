#pragma once

#include "viewcontroller.h"

#include <QList>
#include <QString>

// A navigation stack: screens over a root, the top one on show. It owns its screens; a popped
// screen leaves at once and is deleted soon after (see ViewController::retire), so a late request
// answer to it reaches nothing.
//
// When the stack itself is on show, push and pop run the hooks in the platform's order:
//   push B over A: B.viewDidLoad (first time), A.viewWillDisappear, B.viewWillAppear,
//                  A.viewDidDisappear, B.viewDidAppear
//   pop B to A:    B.viewWillDisappear, A.viewWillAppear, B.viewDidDisappear, A.viewDidAppear
// A stack that is not on show (a tab not selected) only changes its list; its top screen loads and
// appears when the stack comes on show.
class NavigationStack : public ViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Stacks are made in C++")
    Q_PROPERTY(QList<QObject *> screens READ screenObjects NOTIFY screensChanged)
    Q_PROPERTY(ViewController *topScreen READ topScreen NOTIFY screensChanged)
    Q_PROPERTY(int depth READ depth NOTIFY screensChanged)
    Q_PROPERTY(bool lastChangeAnimated READ lastChangeAnimated NOTIFY screensChanged)
    Q_PROPERTY(QString tabTitle READ tabTitle WRITE setTabTitle NOTIFY tabItemChanged)
    Q_PROPERTY(QString tabImage READ tabImage WRITE setTabImage NOTIFY tabItemChanged)
    Q_PROPERTY(QString tabSelectedImage READ tabSelectedImage WRITE setTabSelectedImage NOTIFY tabItemChanged)
    Q_PROPERTY(QString badgeValue READ badgeValue WRITE setBadgeValue NOTIFY tabItemChanged)

public:
    // A stack with the root screen (taking ownership).
    explicit NavigationStack(ViewController *root, QObject *parent = nullptr);
    ~NavigationStack() override;

    QList<ViewController *> screens() const;
    ViewController *topScreen() const;
    ViewController *rootScreen() const;
    int depth() const { return int(screens().size()); }
    bool contains(const ViewController *screen) const;
    bool lastChangeAnimated() const { return m_lastAnimated; }

    // Puts the screen on top (taking ownership). A screen already held anywhere is refused.
    void push(ViewController *screen, bool animated = true);
    // Takes the top screen off unless it is the root; answers the screen taken off (already retired)
    // or nullptr.
    ViewController *pop(bool animated = true);
    // Takes off every screen above the given one; nothing when it is not in this stack.
    void popTo(ViewController *screen, bool animated = true);
    void popToRoot(bool animated = true);

    // The tab bar item of this stack when it is one of the home's tabs.
    QString tabTitle() const { return m_tabTitle; }
    void setTabTitle(const QString &title);
    QString tabImage() const { return m_tabImage; }
    void setTabImage(const QString &image);
    QString tabSelectedImage() const { return m_tabSelectedImage; }
    void setTabSelectedImage(const QString &image);
    QString badgeValue() const { return m_badgeValue; }
    void setBadgeValue(const QString &badge);

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

signals:
    // The list changed; views mirror it (animated says how the change should look).
    void screensChanged(bool animated);
    void tabItemChanged();

protected:
    void willRetire() override;

private:
    QList<QObject *> screenObjects() const;
    void adopt(ViewController *screen);
    void changed(bool animated);

    QList<QPointer<ViewController>> m_screens;
    bool m_lastAnimated = false;
    QString m_tabTitle;
    QString m_tabImage;
    QString m_tabSelectedImage;
    QString m_badgeValue;
};
