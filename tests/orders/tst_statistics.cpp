// The statistics screen: its rows for given figures, the pager's segments, swipes and back button,
// and both pages against the sandbox (today's figures and a range's, equal to the sandbox's own
// count of its orders; only the latest range's answer shown; a session error's "0" figures).

#include "historyviewcontroller.h"
#include "homepage.h"
#include "modelrows.h"
#include "navigationstack.h"
#include "ordertesting.h"
#include "todaycountviewcontroller.h"
#include "vxpageviewcontroller.h"

#include <QtTest>

namespace {

// What the sandbox's orders of the demo shop add up to over [from, to) (epoch seconds): the header
// figure, then the five state rows and the two amounts as the table shows them.
QStringList ownCount(SandboxServer &sandbox, qint64 from, qint64 to)
{
    // The demo shop's orders created in the half-open range: create_time is compared in epoch
    // seconds, so an order made exactly at `to` is left out.
    QSqlQuery q = sandbox.service().db().query(
        QStringLiteral("SELECT order_status, actual_amount, is_collect FROM orders"
                       " WHERE shop_id = ? AND create_time >= ? AND create_time < ?"),
        {DemoData::DemoShopId, from, to});
    // total counts every order, cancelled ones included; byState is keyed by the status text;
    // amount and collect leave the '99' row out.
    qint64 total = 0;
    QMap<QString, qint64> byState;
    qint64 amount = 0;
    qint64 collect = 0;
    while (q.next()) {
        ++total;
        QString state = q.value(0).toString();
        // Status '98' is counted in the '99' row, and like it adds nothing to either amount.
        if (state == QLatin1String("98"))
            state = QStringLiteral("99");
        ++byState[state];
        if (state == QLatin1String("99"))
            continue;
        amount += q.value(1).toLongLong();
        // Only orders whose is_collect reads '1' add to the collected amount, e.g. orders of 500
        // and 300 with is_collect 1 and 0 give amount 800 and collect 300.
        if (q.value(2).toString() == QLatin1String("1"))
            collect += q.value(1).toLongLong();
    }
    QStringList figures{QString::number(total)};
    // States in the table's order; a state with no orders reads 0 because QMap::value returns 0
    // for a missing key.
    for (const char *state : {"10", "20", "30", "40", "99"})
        figures << QString::number(byState.value(QString::fromLatin1(state)));
    // Both amounts carry the full-width yen sign and go through Money::format, the way the table
    // shows them.
    figures << QStringLiteral("￥") + Money::format(amount) << QStringLiteral("￥") + Money::format(collect);
    return figures;
}

QStringList ownCount(SandboxServer &sandbox, const QDate &first, const QDate &last)
{
    // Whole Shanghai days from first through last: the end bound is the start of the day after
    // last, so first == last == today gives [today 00:00, tomorrow 00:00).
    return ownCount(sandbox, ShanghaiTime::startOfDay(first), ShanghaiTime::startOfDay(last.addDays(1)));
}

// What a page shows, in the order of ownCount().
QStringList shown(const StatsPage *page)
{
    QStringList figures{page->totalCount()};
    // Only rows with a detail text are taken; the amount heading row has an empty detail, so the
    // list has the same eight entries as ownCount.
    for (const CountRow &row : page->rows()->records<CountRow>()) {
        if (!row.detail.isEmpty())
            figures << row.detail;
    }
    return figures;
}

StatsInfo stats(const JsonObject &figures)
{
    // Builds the StatsInfo a page gets from the server's answer, out of a JSON object as the data
    // rows give it.
    return StatsInfo::infoFromDict(JsonValue(figures));
}

} // namespace

// init gives every slot a fresh sandbox session and cleanup drops it, so no screen or server state
// carries from one slot to the next.
class TestStatistics : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rows_data();
    void rows();
    void pagerSetUp();
    void segmentsAndSwipes();
    void backTakesThePickerAway();
    void todayAgainstTheSandbox();
    void rangeAgainstTheSandbox();
    void onlyTheLatestRangeIsShown();
    void sessionErrorShowsZeros();

private:
    // The statistics screen opened from the settings tab of a new home; its two pages.
    VxPageViewController *openStatistics();
    TodayCountViewController *today(VxPageViewController *pager) const
    {
        // Null when the first page is missing or of another type, since value(0) on an empty list
        // gives null and qobject_cast passes null through.
        return qobject_cast<TodayCountViewController *>(pager->viewControllers().value(0));
    }
    HistoryViewController *history(VxPageViewController *pager) const
    {
        return qobject_cast<HistoryViewController *>(pager->viewControllers().value(1));
    }
    // Waits until the sandbox has answered every statistics request the pages sent.
    bool settled(StatsPage *page);

    // Owns the sandbox server and the app environment for one slot; resetting it in cleanup tears
    // both down.
    std::unique_ptr<SandboxSession> m_session;
};

void TestStatistics::init()
{
    m_session = std::make_unique<SandboxSession>();
    QVERIFY(m_session->isRunning());
    useQuietTabRoots(true);
}

void TestStatistics::cleanup()
{
    m_session.reset();
}

VxPageViewController *TestStatistics::openStatistics()
{
    AppDelegate *app = m_session->env.app();
    // The statistics screen is pushed onto tab 2's root screen, so the home page is shown and that
    // tab selected first.
    app->showHomePage();
    app->window()->selectTab(2);
    // The settings tab opens the screen by this name.
    ViewController *screen = ScreenRegistry::create(QStringLiteral("VxPageViewController"));
    auto *pager = qobject_cast<VxPageViewController *>(screen);
    // Without a pager or a root screen to push onto, the helper gives null and the caller's
    // QVERIFY fails.
    if (!pager || !app->window()->home()->tab(2)->rootScreen())
        return nullptr;
    if (!qobject_cast<KmrBaseController *>(app->window()->home()->tab(2)->rootScreen())->push(pager, false))
        return nullptr;
    return pager;
}

bool TestStatistics::settled(StatsPage *page)
{
    return waitUntil([page] {
        // A page with no operation yet counts as unsettled, so this waits for the first request
        // too, not just for a running one to finish.
        const std::shared_ptr<QvOperation> op = page->operation();
        return op && !op->isRunning();
    });
}

void TestStatistics::rows_data()
{
    QTest::addColumn<bool>("answered");
    QTest::addColumn<JsonObject>("figures");
    QTest::addColumn<QList<QVariantList>>("expected");

    const QString none;
    // With no answer, every state row shows 0 and both amounts ￥0; the amount heading row has an
    // empty detail and dot and shares section 1 with the amounts.
    QTest::newRow("no answer") << false << JsonObject()
                               << QList<QVariantList>{
                                      {"待取单", "0", "#00a0b0", 0},  {"待配送", "0", "#f66b40", 0},
                                      {"配送中", "0", "#51af8a", 0},  {"已送达", "0", "#fa9a50", 0},
                                      {"已取消", "0", "#e21c40", 0},  {"订单金额", none, none, 1},
                                      {"订单总金额", "￥0", none, 1}, {"代收金额", "￥0", none, 1}};
    // Figures come through as sent: the delivery count arrives as the number 3, and amounts keep
    // their own text, '1234.50' and the parsed '12.5', without reformatting.
    QTest::newRow("figures as given")
        << true << JsonObject{{"total_order_number", "9"},
                              {"total_new_number", "1"},
                              {"total_confirm_number", "2"},
                              {"total_delivery_number", 3},
                              {"total_finish_number", "0"},
                              {"total_cancel_number", "3"},
                              {"total_order_amount", "1234.50"},
                              {"total_collect_amount", JsonValue::fromNumberText(u"12.5")}}
        << QList<QVariantList>{{"待取单", "1", "#00a0b0", 0},        {"待配送", "2", "#f66b40", 0},
                               {"配送中", "3", "#51af8a", 0},        {"已送达", "0", "#fa9a50", 0},
                               {"已取消", "3", "#e21c40", 0},        {"订单金额", none, none, 1},
                               {"订单总金额", "￥1234.50", none, 1}, {"代收金额", "￥12.5", none, 1}};
    // A missing key, an object value and null each read as 0 or ￥0; total_order_number is absent,
    // so the header stays '0'.
    QTest::newRow("missing and odd figures")
        << true
        << JsonObject{{"total_new_number", "4"},
                      {"total_confirm_number", JsonObject{}},
                      {"total_order_amount", nullptr}}
        << QList<QVariantList>{{"待取单", "4", "#00a0b0", 0},  {"待配送", "0", "#f66b40", 0},
                               {"配送中", "0", "#51af8a", 0},  {"已送达", "0", "#fa9a50", 0},
                               {"已取消", "0", "#e21c40", 0},  {"订单金额", none, none, 1},
                               {"订单总金额", "￥0", none, 1}, {"代收金额", "￥0", none, 1}};
}

void TestStatistics::rows()
{
    QFETCH(bool, answered);
    QFETCH(JsonObject, figures);
    QFETCH(QList<QVariantList>, expected);

    // A page made on its own, outside a pager: before initWithData its table is hidden and the
    // header reads '0'.
    TodayCountViewController page;
    QVERIFY(!page.tableShown());
    QCOMPARE(page.totalCount(), QStringLiteral("0"));
    // No answer passes nullopt; the table is shown either way.
    page.initWithData(answered ? std::optional<StatsInfo>(stats(figures)) : std::nullopt);
    QVERIFY(page.tableShown());
    COMPARE_MODEL_ROWS(page.rows(), (QList<QByteArray>{"title", "detail", "dot", "section"}), expected);
    // The header shows total_order_number's text as sent, or '0' when there is no answer or no
    // such key.
    QCOMPARE(page.totalCount(), answered && figures.contains(u"total_order_number")
                                    ? figures.value(u"total_order_number").text()
                                    : QStringLiteral("0"));
}

void TestStatistics::pagerSetUp()
{
    // tongJi() builds the two-page statistics pager; it is never pushed here, so the unique_ptr
    // owns and deletes it.
    std::unique_ptr<VxPageViewController> pager(VxPageViewController::tongJi());
    QCOMPARE(pager->titles(), QStringList({"今日统计", "历史统计"}));
    QVERIFY(today(pager.get()));
    QVERIFY(history(pager.get()));
    QCOMPARE(pager->title(), QStringLiteral("统计"));
    QCOMPARE(pager->segmentShowType(), quint64(1));
    QCOMPARE(pager->topOffset(), 40.0);
    QCOMPARE(pager->pageIndicatorCount(), 0);
    QCOMPARE(pager->bandColor(), QColor(Qt::white));
    QCOMPARE(pager->segmentTint(), QColor(Qt::white));
    // Each segment is half the device width plus 4, e.g. a 375-wide device gives two segments of
    // 191.5.
    const qreal half = DeviceProfile::current().width() * 0.5 + 4;
    QCOMPARE(pager->segmentWidths(), QList<qreal>({half, half}));
    QCOMPARE(pager->segmentCenter(), QPointF(DeviceProfile::current().width() / 2, 20));
    QVERIFY(pager->hidesBottomBarWhenPushed());
    // nextPage reads -1 while no swipe is under way.
    QCOMPARE(pager->nextPage(), qint64(-1));

    // A first page beyond the titles stays 0; a width for a segment that is not there is ignored.
    VxPageViewController other;
    // The last argument is the first page's index: 2 is beyond the two titles, so the default
    // stays 0, while 1 is taken.
    other.initWithViewControllers({new KmrBaseController, new KmrBaseController}, {"a", "b"}, true, 0, 2);
    QCOMPARE(other.segmentDefaultIndex(), qint64(0));
    other.initWithViewControllers({new KmrBaseController, new KmrBaseController}, {"a", "b"}, true, 0, 1);
    QCOMPARE(other.segmentDefaultIndex(), qint64(1));
    // Indices 2 and -1 both lie outside the two segments, so the widths stay 0.
    other.setWidthForSegmentAtIndex(50, 2);
    other.setWidthForSegmentAtIndex(50, -1);
    QCOMPARE(other.segmentWidths(), QList<qreal>({0, 0}));
    // Unlike the statistics pager, this plain one shows an indicator dot per page and has no top
    // offset.
    QCOMPARE(other.pageIndicatorCount(), 2);
    QCOMPARE(other.topOffset(), 0.0);
}

void TestStatistics::segmentsAndSwipes()
{
    VxPageViewController *pager = openStatistics();
    QVERIFY(pager);
    TodayCountViewController *todayPage = today(pager);
    HistoryViewController *historyPage = history(pager);
    QVERIFY(pager->bandShown());
    QCOMPARE(pager->currentIndex(), qint64(0));
    QCOMPARE(pager->currentViewController(), todayPage);
    QVERIFY(todayPage->isOnShow());
    QVERIFY(!historyPage->isOnShow());
    // Every page knows its pager.
    QCOMPARE(todayPage->pager(), pager);
    QCOMPARE(historyPage->pager(), pager);

    // A tap on the second segment shows the history page; the swipe's page stays the first.
    pager->segmentClick(1);
    QCOMPARE(pager->currentIndex(), qint64(1));
    QCOMPARE(pager->selectedSegment(), 1);
    QVERIFY(historyPage->isOnShow());
    QVERIFY(!todayPage->isOnShow());
    QCOMPARE(pager->currentViewController(), todayPage);

    // A tap back on the first takes the open picker away first.
    historyPage->clickUp(1);
    // clickUp(1) has opened the history page's day picker.
    QVERIFY(historyPage->dayPicker()->isOpen());
    pager->segmentClick(0);
    // Leaving the history page closes its open picker before today's page shows.
    QVERIFY(!historyPage->dayPicker()->isOpen());
    QVERIFY(todayPage->isOnShow());
    pager->segmentClick(7); // no such segment
    // Segment 7 doesn't exist, so the tap is ignored and the index stays 0.
    QCOMPARE(pager->currentIndex(), qint64(0));

    // A swipe given up half way changes nothing; a completed one moves the segment along.
    pager->willTransitionTo(1);
    // willTransitionTo records the target in nextPage; a swipe given up resets it to -1 and leaves
    // index, segment and shown page as they were.
    QCOMPARE(pager->nextPage(), qint64(1));
    pager->didFinishAnimating(false);
    QCOMPARE(pager->nextPage(), qint64(-1));
    QCOMPARE(pager->currentIndex(), qint64(0));
    QCOMPARE(pager->selectedSegment(), 0);
    QVERIFY(todayPage->isOnShow());
    pager->willTransitionTo(1);
    pager->didFinishAnimating(true);
    // A completed swipe moves index, selected segment and currentViewController together.
    QCOMPARE(pager->currentIndex(), qint64(1));
    QCOMPARE(pager->selectedSegment(), 1);
    QCOMPARE(pager->currentViewController(), historyPage);
    QVERIFY(historyPage->isOnShow());

    // The band goes with the screen.
    m_session->env.app()->window()->selectTab(0);
    // Picking another tab hides the segment band and takes the history page off show.
    QVERIFY(!pager->bandShown());
    QVERIFY(!historyPage->isOnShow());
}

void TestStatistics::backTakesThePickerAway()
{
    VxPageViewController *pager = openStatistics();
    QVERIFY(pager);
    HistoryViewController *historyPage = history(pager);
    pager->segmentClick(1);
    historyPage->clickUp(2);
    QVERIFY(historyPage->dayPicker()->isOpen());
    // The picker opened by button 2 carries tag 2 and starts on today.
    QCOMPARE(historyPage->dayPicker()->tag(), 2);
    QCOMPARE(historyPage->dayPicker()->date(), QDate::currentDate());
    // A day button tapped while the picker is open does nothing.
    historyPage->clickUp(1);
    QCOMPARE(historyPage->dayPicker()->tag(), 2);

    QPointer<VxPageViewController> guard(pager);
    NavigationStack *stack = pager->navigationController();
    QVERIFY(stack);
    // The back button first closes the picker, then pops the statistics screen, leaving one screen
    // on the tab's stack.
    pager->click();
    QVERIFY(!historyPage->dayPicker()->isOpen());
    QCOMPARE(stack->depth(), 1);
}

void TestStatistics::todayAgainstTheSandbox()
{
    VxPageViewController *pager = openStatistics();
    QVERIFY(pager);
    TodayCountViewController *page = today(pager);
    // Opening the screen makes the today page load; its figures are read only once the sandbox has
    // answered.
    QVERIFY(settled(page));
    QVERIFY(page->tableShown());
    // Today is taken in Shanghai time, so ownCount's day bounds match the page's day.
    const QDate day = ShanghaiTime::date(QDateTime::currentDateTimeUtc());
    QStringList expected = ownCount(m_session->sandbox, day, day);
    QVERIFY(expected.constFirst() != QLatin1String("0")); // the demo shop has orders today
    QCOMPARE(shown(page), expected);

    // An order moves on; coming back to the page shows the new figures.
    const qint64 order =
        m_session->sandbox.service()
            .db()
            .scalar(QStringLiteral("SELECT id FROM orders WHERE shop_id = ? AND order_status = '10'"
                                   " AND create_time >= ? ORDER BY id LIMIT 1"),
                    {DemoData::DemoShopId, ShanghaiTime::startOfDay(day)})
            .toLongLong();
    // The lowest-id demo-shop order made today with status '10'; advancing it in the sandbox must
    // answer with its new order_status, and it changes today's figures.
    QVERIFY(order > 0);
    QVERIFY(m_session->sim(QStringLiteral("/sim/advance_order"), {{"order_id", QString::number(order)}})
                .toObject()
                .contains(u"order_status"));
    // Leaving the today segment and coming back makes the page ask again.
    pager->segmentClick(1);
    pager->segmentClick(0);
    QVERIFY(settled(page));
    const QStringList after = ownCount(m_session->sandbox, day, day);
    // The figures really changed, so the page can't match by still showing the old answer.
    QVERIFY(after != expected);
    QCOMPARE(shown(page), after);
}

void TestStatistics::rangeAgainstTheSandbox()
{
    VxPageViewController *pager = openStatistics();
    QVERIFY(pager);
    HistoryViewController *page = history(pager);
    pager->segmentClick(1);
    const QDate today = QDate::currentDate();
    // Each appearance loads today to today, the buttons showing it.
    QCOMPARE(page->startTitle(), today.toString(QStringLiteral("yyyy.MM.dd")));
    QCOMPARE(page->endTitle(), page->startTitle());
    QVERIFY(settled(page));
    QCOMPARE(shown(page), ownCount(m_session->sandbox, today, today));

    // Three days back to yesterday, chosen on the picker, then "查询".
    page->clickUp(1);
    QCOMPARE(page->dayPicker()->date(), today);
    // The start button's picker opens on today; confirm takes an ISO date and sets the start three
    // days back.
    page->dayPicker()->confirm(today.addDays(-3).toString(Qt::ISODate));
    page->clickUp(2);
    // A cancelled picker leaves the end as it was; the second opening sets it to yesterday.
    page->dayPicker()->cancel();
    page->clickUp(2);
    page->dayPicker()->confirm(today.addDays(-1).toString(Qt::ISODate));
    QCOMPARE(page->startTitle(), today.addDays(-3).toString(QStringLiteral("yyyy.MM.dd")));
    QCOMPARE(page->endTitle(), today.addDays(-1).toString(QStringLiteral("yyyy.MM.dd")));
    QVERIFY(!page->dayPicker()->isOpen());
    // clickUp(4) queries the chosen days; ownCount spans them from start day through end day.
    page->clickUp(4);
    QVERIFY(settled(page));
    const QStringList range = ownCount(m_session->sandbox, today.addDays(-3), today.addDays(-1));
    // The range must hold orders, or an empty answer would pass as well.
    QVERIFY(range.constFirst() != QLatin1String("0"));
    QCOMPARE(shown(page), range);

    // "全部": everything since 2015-05-01; the buttons keep their days.
    page->clickUp(3);
    QVERIFY(settled(page));
    QCOMPARE(shown(page), ownCount(m_session->sandbox, QDate(2015, 5, 1), today));
    QCOMPARE(page->startTitle(), today.addDays(-3).toString(QStringLiteral("yyyy.MM.dd")));

    // Back on the page: today's range again, whatever the buttons show.
    pager->segmentClick(0);
    pager->segmentClick(1);
    QVERIFY(settled(page));
    QCOMPARE(shown(page), ownCount(m_session->sandbox, today, today));
}

void TestStatistics::onlyTheLatestRangeIsShown()
{
    VxPageViewController *pager = openStatistics();
    QVERIFY(pager);
    HistoryViewController *page = history(pager);
    pager->segmentClick(1);
    QVERIFY(settled(page));

    // "全部" held back, then "查询" (today) answered; "全部"'s late answer changes nothing.
    m_session->sim(QStringLiteral("/sim/hold"), {{"method", "stats.shop"}, {"count", 1}});
    page->clickUp(3);
    // The held request's operation is kept here; the page's operation moves on to the next
    // request.
    const std::shared_ptr<QvOperation> all = page->operation();
    // The query for today is answered while the all-time one is still held.
    page->clickUp(4);
    QVERIFY(settled(page));
    const QDate today = QDate::currentDate();
    const QStringList todays = ownCount(m_session->sandbox, today, today);
    QCOMPARE(shown(page), todays);
    QVERIFY(all->isRunning());
    // Releasing lets the stale answer arrive; the page must still show today's figures.
    m_session->sim(QStringLiteral("/sim/release"), {{"method", "stats.shop"}});
    QVERIFY(waitUntil([&all] { return !all->isRunning(); }));
    QCOMPARE(shown(page), todays);
    // The all-time figures differ from today's, so an overwrite by the late answer would be seen.
    QVERIFY(ownCount(m_session->sandbox, QDate(2015, 5, 1), today) != todays);
}

void TestStatistics::sessionErrorShowsZeros()
{
    VxPageViewController *pager = openStatistics();
    QVERIFY(pager);
    TodayCountViewController *page = today(pager);
    QVERIFY(settled(page));
    // Figures load normally first, so the zeros later can only come from the failed request.
    QVERIFY(page->totalCount() != QLatin1String("0"));

    // The sandbox expires the session, so the next stats request fails with a session error.
    m_session->sim(QStringLiteral("/sim/expire_session"));
    pager->segmentClick(1);
    pager->segmentClick(0);
    QVERIFY(settled(page));
    QCOMPARE(page->totalCount(), QStringLiteral("0"));
    // The failed answer gives the same eight zeros as no answer, and the error is shown in an
    // alert, not a toast.
    QCOMPARE(shown(page), QStringList({"0", "0", "0", "0", "0", "0", "￥0", "￥0"}));
    QVERIFY(AlertViewUtil::sharedManager()->alertView()->isVisible());
    QVERIFY(ToastService::instance()->texts().isEmpty());
}

QTEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
