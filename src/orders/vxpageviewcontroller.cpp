/*
 * Implements a pager controller that holds its pages through QPointer, along with their titles and
 * segment look, and exposes them as QML properties. initWithViewControllers fills these in before
 * viewDidLoad builds the container. Building the container picks the default page, shows it, and
 * tells each delegate page about the pager and the frame. After that, segment taps, and swipes
 * (willTransitionTo followed by didFinishAnimating), move the current index through showPage.
 * showPage forwards appearance transitions only while the pager itself is on show, and the pager's
 * own hooks forward to the page on show.
 */
#include "vxpageviewcontroller.h"

#include "deviceprofile.h"
#include "historyviewcontroller.h"
#include "todaycountviewcontroller.h"
#include "vxpageviewcontrollerdelegate.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPager, "shop.orders.pager")

const QString VxPageViewController::Title = QStringLiteral("统计");

namespace {
// Used both for the segment centre's height and for topOffset under show type 1.
constexpr qreal BandHeight = 40;
}

VxPageViewController::VxPageViewController(QObject *parent)
    : KmrBaseController(parent), m_segmentCenter(DeviceProfile::current().width() / 2, BandHeight / 2)
{
}

VxPageViewController::~VxPageViewController() = default;

void VxPageViewController::initWithViewControllers(const QList<ViewController *> &pages,
                                                   const QStringList &titles, bool isShowPageIndicator,
                                                   quint64 segmentShowType, quint64 toIndex)
{
    m_pages.clear();
    for (ViewController *page : pages) {
        // Reparenting makes the pager's QObject tree delete the pages; if a page is deleted
        // elsewhere, its QPointer entry reads null.
        page->setParent(this);
        m_pages.append(page);
    }
    m_titles = titles;
    m_isShowPageIndicator = isShowPageIndicator;
    m_segmentShowType = segmentShowType;
    // An out-of-range toIndex keeps the previous default index, which is 0 at first; for example,
    // with two titles and toIndex 5 the first page is shown.
    if (toIndex < quint64(titles.size()))
        m_segmentDefaultIndex = qint64(toIndex);
    m_selectedSegment = int(m_segmentDefaultIndex);
    // One width per title, 0 until set; setWidthForSegmentAtIndex ignores indexes outside this
    // list.
    m_segmentWidths = QList<qreal>(titles.size(), 0);
    emit pagesChanged();
}

VxPageViewController *VxPageViewController::tongJi()
{
    auto *pager = new VxPageViewController;
    // Show type 1 puts the segments in the band under the bar, and index 0 opens the today page
    // first.
    pager->initWithViewControllers({new TodayCountViewController, new HistoryViewController},
                                   {QStringLiteral("今日统计"), QStringLiteral("历史统计")}, false, 1, 0);
    pager->setTitle(Title);
    pager->setSegmentTintColor(QColor(0xFFFFFF));
    // The bars have no tint of their own (their look is an image), so the band is white.
    pager->setSegmentDefaultViewBackGroundColor(QColor());
    // For example, a screen 320 wide gives segments 164 wide each.
    const qreal width = DeviceProfile::current().width() * 0.5 + 4;
    for (int i = 0; i < pager->titles().size(); ++i)
        pager->setWidthForSegmentAtIndex(width, i);
    pager->setHidesBottomBarWhenPushed(true);
    return pager;
}

QList<ViewController *> VxPageViewController::viewControllers() const
{
    QList<ViewController *> pages;
    // A deleted page shows up as nullptr, so the indexes still line up with the titles.
    for (const QPointer<ViewController> &page : m_pages)
        pages.append(page);
    return pages;
}

QList<QObject *> VxPageViewController::pageObjects() const
{
    QList<QObject *> pages;
    for (const QPointer<ViewController> &page : m_pages)
        pages.append(page);
    return pages;
}

ViewController *VxPageViewController::pageAt(qint64 index) const
{
    // Any index out of range, including -1 before the first page is shown, yields nullptr.
    return index >= 0 && index < m_pages.size() ? m_pages.at(index).data() : nullptr;
}

QColor VxPageViewController::bandColor() const
{
    return m_bandBackground.isValid() ? m_bandBackground : QColor(Qt::white);
}

qreal VxPageViewController::topOffset() const
{
    // Show type 1 gives 40; every other type gives 0.
    return m_segmentShowType == 1 ? BandHeight : 0;
}

int VxPageViewController::pageIndicatorCount() const
{
    return m_isShowPageIndicator ? int(m_pages.size()) : 0;
}

void VxPageViewController::setWidthForSegmentAtIndex(qreal width, int index)
{
    // Out-of-range indexes are ignored and emit no signal.
    if (index < 0 || index >= m_segmentWidths.size())
        return;
    m_segmentWidths[index] = width;
    emit segmentChanged();
}

void VxPageViewController::setSegmentTintColor(const QColor &color)
{
    m_segmentTint = color;
    emit segmentChanged();
}

void VxPageViewController::setSegmentDefaultViewBackGroundColor(const QColor &color)
{
    m_bandBackground = color;
    emit segmentChanged();
}

void VxPageViewController::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    setNavigationLeft(BackImage, [this] { click(); });
    setTitle(Title);
    // Without a view background set through setViwewBackGroundColor, the view is white.
    setBackgroundColor(m_viewBackground.isValid() ? m_viewBackground : QColor(Qt::white));

    // The container: the first page on show, and every page told of the pager.
    m_currentIndex = m_segmentDefaultIndex;
    m_currentViewController = pageAt(m_currentIndex);
    // The flag is set before showPage so that segmentClick and removeView accept calls from now
    // on.
    m_containerMade = true;
    showPage(m_currentIndex);
    qCInfo(lcPager) << (m_currentViewController ? "Finished:YES" : "Finished:NO");
    // For example, a screen 568 high with the band gives a frame height of 568 − 64 − 40 = 464.
    const QRectF frame(0, 0, DeviceProfile::current().width(),
                       DeviceProfile::current().screen.height() - 64 - topOffset());
    for (const QPointer<ViewController> &page : m_pages) {
        // Only pages that implement the delegate interface are told; both statistics pages do.
        if (auto *delegate = dynamic_cast<VxPageViewControllerDelegate *>(page.data()))
            delegate->vxPageViewController(this, frame);
    }
    emit currentIndexChanged();
}

void VxPageViewController::viewWillAppear(bool animated)
{
    KmrBaseController::viewWillAppear(animated);
    // The band is shown only with show type 1.
    setBandShown(m_segmentShowType == 1);
    if (ViewController *page = pageAt(m_shownIndex))
        page->beginAppearanceTransition(true, animated);
}

void VxPageViewController::viewDidAppear(bool animated)
{
    KmrBaseController::viewDidAppear(animated);
    // Only a transition still in the Appearing state is ended.
    if (ViewController *page = pageAt(m_shownIndex); page && page->appearance() == Appearance::Appearing)
        page->endAppearanceTransition();
}

void VxPageViewController::viewWillDisappear(bool animated)
{
    KmrBaseController::viewWillDisappear(animated);
    setBandShown(false);
    if (ViewController *page = pageAt(m_shownIndex))
        page->beginAppearanceTransition(false, animated);
}

void VxPageViewController::viewDidDisappear(bool animated)
{
    KmrBaseController::viewDidDisappear(animated);
    if (ViewController *page = pageAt(m_shownIndex); page && page->appearance() == Appearance::Disappearing)
        page->endAppearanceTransition();
}

void VxPageViewController::setBandShown(bool shown)
{
    if (m_bandShown == shown)
        return;
    m_bandShown = shown;
    emit bandShownChanged();
}

void VxPageViewController::showPage(qint64 index)
{
    // Showing the same index again, or an index with no page, does nothing, so repeated taps do
    // not replay the hooks.
    if (index == m_shownIndex || !pageAt(index))
        return;
    ViewController *old = pageAt(m_shownIndex);
    ViewController *page = pageAt(index);
    // The index is updated before the hooks run, so the pager's own appearance hooks already
    // target the new page.
    m_shownIndex = index;
    page->loadViewIfNeeded();
    // While the pager is off screen, the page is only loaded; the pager's next viewWillAppear
    // begins its transition.
    if (!isOnShow())
        return;
    // While the pager is on show the pages change places as a platform's page container does it.
    if (old) {
        // The old page finishes disappearing before the new one begins appearing, and each begin
        // is ended at once.
        old->beginAppearanceTransition(false, true);
        old->endAppearanceTransition();
    }
    page->beginAppearanceTransition(true, true);
    page->endAppearanceTransition();
}

void VxPageViewController::segmentClick(int index)
{
    // Taps before viewDidLoad, and taps on missing pages, are ignored.
    if (!m_containerMade || !pageAt(index))
        return;
    if (index == 0)
        removeView();
    showPage(index);
    m_currentIndex = index;
    m_selectedSegment = index;
    emit currentIndexChanged();
}

void VxPageViewController::willTransitionTo(int index)
{
    // A target with no page is stored as -1 and null, so didFinishAnimating discards the swipe.
    m_nextViewController = pageAt(index);
    m_nextPage = m_nextViewController ? index : -1;
}

void VxPageViewController::didFinishAnimating(bool completed)
{
    // A swipe that is given up clears the pending target and leaves the current page as it was.
    if (!completed || !m_nextViewController) {
        m_nextViewController = nullptr;
        m_nextPage = -1;
        return;
    }
    m_currentViewController = m_nextViewController;
    m_currentIndex = m_nextPage;
    m_selectedSegment = int(m_nextPage);
    showPage(m_currentIndex);
    emit currentIndexChanged();
}

void VxPageViewController::click()
{
    // The picker is closed before the pop, so it does not outlive the screen.
    removeView();
    pop(true);
}

void VxPageViewController::removeView()
{
    if (!m_containerMade)
        return;
    // qobject_cast yields null for the today page, or when no page is shown, so only the history
    // picker is ever closed.
    if (auto *history = qobject_cast<HistoryViewController *>(pageAt(m_shownIndex)))
        history->dayPicker()->close();
}
