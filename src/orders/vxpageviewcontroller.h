#pragma once

#include "kmrbasecontroller.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// A pager: screens side by side, one title each, chosen by a segmented control (in the bar's title
// or in a 40-point band under the bar) or by a horizontal swipe, each keeping the other in step.
// The pages are owned by the pager and get their appearance hooks while they are on show.
//
// The statistics screen ("统计": today's and the history figures) is one, made by tongJi().
class VxPageViewController : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList titles READ titles NOTIFY pagesChanged)
    Q_PROPERTY(QList<QObject *> pages READ pageObjects NOTIFY pagesChanged)
    Q_PROPERTY(int currentIndex READ currentIndexInt NOTIFY currentIndexChanged)
    Q_PROPERTY(int selectedSegment READ selectedSegment NOTIFY currentIndexChanged)
    Q_PROPERTY(int segmentShowType READ segmentShowTypeInt NOTIFY pagesChanged)
    Q_PROPERTY(QList<qreal> segmentWidths READ segmentWidths NOTIFY segmentChanged)
    Q_PROPERTY(QColor segmentTint READ segmentTint NOTIFY segmentChanged)
    Q_PROPERTY(QColor bandColor READ bandColor NOTIFY segmentChanged)
    Q_PROPERTY(QPointF segmentCenter READ segmentCenter NOTIFY segmentChanged)
    Q_PROPERTY(bool bandShown READ bandShown NOTIFY bandShownChanged)
    Q_PROPERTY(qreal topOffset READ topOffset NOTIFY pagesChanged)
    Q_PROPERTY(int pageIndicatorCount READ pageIndicatorCount NOTIFY currentIndexChanged)

public:
    static const QString Title; // "统计"

    explicit VxPageViewController(QObject *parent = nullptr);
    ~VxPageViewController() override;

    // The pages (taken over) with their titles; the first page shown is toIndex when it is below the
    // number of titles, else 0.
    void initWithViewControllers(const QList<ViewController *> &pages, const QStringList &titles,
                                 bool isShowPageIndicator, quint64 segmentShowType, quint64 toIndex);
    // The statistics screen as the settings tab opens it: today's and the history page, in a band
    // under the bar, the segments half the screen plus 4 points wide each.
    static VxPageViewController *tongJi();

    QStringList titles() const { return m_titles; }
    QList<ViewController *> viewControllers() const;
    qint64 currentIndex() const { return m_currentIndex; }
    ViewController *currentViewController() const { return m_currentViewController; }
    qint64 nextPage() const { return m_nextPage; }
    ViewController *nextViewController() const { return m_nextViewController; }
    int selectedSegment() const { return m_selectedSegment; }
    quint64 segmentShowType() const { return m_segmentShowType; }
    qint64 segmentDefaultIndex() const { return m_segmentDefaultIndex; }
    bool isShowPageIndicator() const { return m_isShowPageIndicator; }
    QList<qreal> segmentWidths() const { return m_segmentWidths; }
    QColor segmentTint() const { return m_segmentTint; }
    QColor bandColor() const;
    QPointF segmentCenter() const { return m_segmentCenter; }
    bool bandShown() const { return m_bandShown; }
    // How far the pages start under the bar: the band's height with show type 1, else 0.
    qreal topOffset() const;
    // The page indicator: the number of pages while it is offered, else 0 (and no indicator).
    int pageIndicatorCount() const;

    void setWidthForSegmentAtIndex(qreal width, int index);
    // Tints the control; the tint is the control's, not kept by the pager.
    void setSegmentTintColor(const QColor &color);
    void setSegmentDefaultViewBackGroundColor(const QColor &color);
    void setViwewBackGroundColor(const QColor &color) { m_viewBackground = color; }
    void setSegmentDefaultIndex(qint64 index) { m_segmentDefaultIndex = index; }
    void setSegmentShowType(quint64 type) { m_segmentShowType = type; }
    void setIsShowPageIndicator(bool shown) { m_isShowPageIndicator = shown; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // A tap on a segment: shows that page (first taking away the history page's picker when going
    // to the first page).
    Q_INVOKABLE void segmentClick(int index);
    // A swipe: starting towards a page, then ending (completed or given up).
    Q_INVOKABLE void willTransitionTo(int index);
    Q_INVOKABLE void didFinishAnimating(bool completed);
    // The back button: takes the history page's picker away, then pops.
    Q_INVOKABLE void click();
    // Takes the history page's picker off screen when that page is on show.
    void removeView();

signals:
    void pagesChanged();
    void currentIndexChanged();
    void segmentChanged();
    void bandShownChanged();

private:
    QList<QObject *> pageObjects() const;
    int currentIndexInt() const { return int(m_currentIndex); }
    int segmentShowTypeInt() const { return int(m_segmentShowType); }
    ViewController *pageAt(qint64 index) const;
    // The page on show becomes the one at that index (appearance hooks while the pager is on show).
    void showPage(qint64 index);
    void setBandShown(bool shown);

    QList<QPointer<ViewController>> m_pages;
    QStringList m_titles;
    bool m_isShowPageIndicator = false;
    quint64 m_segmentShowType = 0;
    qint64 m_segmentDefaultIndex = 0;
    qint64 m_currentIndex = 0;
    qint64 m_shownIndex = -1;
    int m_selectedSegment = 0;
    QPointer<ViewController> m_currentViewController;
    QPointer<ViewController> m_nextViewController;
    qint64 m_nextPage = -1;
    QList<qreal> m_segmentWidths;
    QColor m_segmentTint;
    QColor m_bandBackground;
    QColor m_viewBackground;
    QPointF m_segmentCenter;
    bool m_bandShown = false;
    bool m_containerMade = false;
};
