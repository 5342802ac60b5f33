// The order search against the sandbox service: the form's values and the request they make, the
// date and platform pickers, a search by each criterion finding exactly the sandbox's matching
// orders, paging, failures, and the rows' actions in the results.

#include "addorderpage.h"
#include "cancelordercontroller.h"
#include "kmrlistorderpage.h"
#include "navigationstack.h"
#include "nsutil.h"
#include "orderinfopage.h"
#include "ordersearchcontroller.h"
#include "ordertesting.h"
#include "pagedlist.h"
#include "recordlistmodel.h"
#include "sandboxdb.h"
#include "searchresultcontroller.h"
#include "shopcentre.h"
#include "toastservice.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// One row of the sandbox's orders table for the demo shop, held as text so it compares directly
// with the strings the app sends and shows.
struct DemoOrder
{
    QString id;
    QString platformId;
    QString collect;
    QString serial;
    QString phone;
    QString status;
    // The day the order was created, in Shanghai time, so it can be compared with the search's
    // range of days.
    QDate day;
};

// Returns whether waitUntil saw the list stop refreshing; callers treat false as a failed load.
bool loaded(const PagedList *list)
{
    return waitUntil([list] { return !list->isRefreshing(); });
}

// The dashed form that the day picker's confirm takes; the form itself shows days with dots.
QString dashed(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formSendsItsValuesAsTheyStand();
    void pickersSetDaysAndPlatform();
    void searchFindsTheMatchingOrders_data();
    void searchFindsTheMatchingOrders();
    void resultsPageAndFail();
    void rowActionsInTheResults();

private:
    OrderSearchController *openSearch();
    // Runs the form's search and loads every page of the results.
    SearchResultController *searchAll(OrderSearchController *search);
    QList<DemoOrder> demoOrders();
    QDate today() const;

    // A new sandbox for each test function, so changes one test makes, such as a cancelled order,
    // do not reach the next.
    std::unique_ptr<SandboxSession> m_session;
};

void TestSearch::initTestCase()
{
    shopOrdersInit();
    shopCentreInit();
}

void TestSearch::init()
{
    m_session = std::make_unique<SandboxSession>();
    QVERIFY(m_session->isRunning());
}

void TestSearch::cleanup()
{
    m_session.reset();
}

QDate TestSearch::today() const
{
    // The sandbox service's clock as a Shanghai date, which can differ from this machine's day;
    // the expected results are built from it.
    return ShanghaiTime::date(m_session->sandbox.service().now());
}

QList<DemoOrder> TestSearch::demoOrders()
{
    QList<DemoOrder> orders;
    // Expected results are read straight from the service's database, apart from anything the app
    // shows.
    QSqlQuery q = m_session->sandbox.service().db().query(
        QStringLiteral("SELECT id, platform_id, is_collect, serial_number, receive_phone, order_status,"
                       " create_time FROM orders WHERE shop_id = ?"),
        {DemoData::DemoShopId});
    // Values are taken by position, so the SELECT's column order must match DemoOrder's field
    // order.
    while (q.next())
        orders.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                       q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                       ShanghaiTime::date(q.value(6).toLongLong())});
    return orders;
}

OrderSearchController *TestSearch::openSearch()
{
    AppDelegate *app = m_session->env.app();
    // Starting from the home page each time means tab 1 is reached the same way whatever screen
    // was on top.
    app->showHomePage();
    app->window()->selectTab(1);
    auto *list = qobject_cast<KmrListOrderPage *>(app->window()->topScreen());
    // Returns null when tab 1's top screen is not the order list; callers check for it with
    // QVERIFY.
    if (!list)
        return nullptr;
    list->searchBtnClick();
    return qobject_cast<OrderSearchController *>(app->window()->topScreen());
}

SearchResultController *TestSearch::searchAll(OrderSearchController *search)
{
    // Button 5 is the form's search; the results screen must be on top right after the call,
    // because it is read at once.
    search->click(5);
    auto *results = qobject_cast<SearchResultController *>(m_session->env.window()->topScreen());
    if (!results)
        return nullptr;
    PagedList *pages = results->results();
    if (!loaded(pages))
        return nullptr;
    // Pulls up while a footer remains, at most ten times, so a footer that never goes away cannot
    // loop forever.
    for (int pulls = 0; pages->footerAttached() && pulls < 10; ++pulls) {
        results->footerRereshing();
        if (!loaded(pages))
            return nullptr;
    }
    return results;
}

void TestSearch::formSendsItsValuesAsTheyStand()
{
    OrderSearchController *search = openSearch();
    QVERIFY(search);
    QVERIFY(search->hidesBottomBarWhenPushed());
    QCOMPARE(search->title(), QStringLiteral("任意搜索条件"));
    // The form fills its days from this machine's date through NSUtil, not from the sandbox.
    const QString todayDotted = NSUtil::getNowDateFormatToPoint();
    QCOMPARE(search->startDay(), todayDotted);
    QCOMPARE(search->endDay(), todayDotted);
    QCOMPARE(search->platformTitle(), QStringLiteral("选择平台"));
    QVERIFY(!search->collect());

    // Nothing typed or chosen: the days, the page, the collect flag "2"; no other criterion.
    JsonObject params = RequestParams::orderSearch(search->searchInfo(), 1);
    // The key list is compared in full and in this order, so any added, dropped or reordered key
    // fails the check.
    QCOMPARE(params.keys(), (QStringList{"shop_id", "shop_session", "start_date", "page_no", "page_size",
                                         "end_date", "is_collect"}));
    // Derives the dashed form the request sends by swapping the dots the form shows.
    const QString todayDashed = QString(todayDotted).replace(u'.', u'-');
    QCOMPARE(params.value("start_date").text(), todayDashed);
    QCOMPARE(params.value("end_date").text(), todayDashed);
    QCOMPARE(params.value("page_size").text(), QStringLiteral("20"));
    QCOMPARE(params.value("is_collect").text(), QStringLiteral("2"));

    // Each value as typed; the collect check flips.
    search->click(4);
    search->setOrderNo(QStringLiteral("12 3"));
    search->setPhoneNo(QStringLiteral("5678"));
    params = RequestParams::orderSearch(search->searchInfo(), 2);
    QCOMPARE(params.value("is_collect").text(), QStringLiteral("1"));
    // The order number goes out as serial_number and the phone as tail_number, exactly as typed,
    // space included.
    QCOMPARE(params.value("serial_number").text(), QStringLiteral("12 3"));
    QCOMPARE(params.value("tail_number").text(), QStringLiteral("5678"));
    QCOMPARE(params.value("page_no").text(), QStringLiteral("2"));
    search->click(4);
    QVERIFY(!search->collect());

    // The results and back: the form keeps its values.
    search->click(5);
    auto *results = qobject_cast<SearchResultController *>(m_session->env.window()->topScreen());
    QVERIFY(results);
    QCOMPARE(results->title(), QStringLiteral("搜索结果"));
    QVERIFY(results->hidesBottomBarWhenPushed());
    QCOMPARE(results->searchInfo().order_no.text(), QStringLiteral("12 3"));
    QVERIFY(loaded(results->results()));
    // Button 0 on the results screen is back, and it must return to the same form instance with
    // its values intact.
    results->click(0);
    QCOMPARE(m_session->env.window()->topScreen(), search);
    QCOMPARE(search->orderNo(), QStringLiteral("12 3"));
    QCOMPARE(search->phoneNo(), QStringLiteral("5678"));
}

void TestSearch::pickersSetDaysAndPlatform()
{
    OrderSearchController *search = openSearch();
    QVERIFY(search);
    // The picker opens on the machine's current day, while today() elsewhere follows the sandbox.
    const QDate now = QDate::currentDate();

    // The start button opens the picker on its day; the end button does nothing meanwhile.
    search->click(1);
    QVERIFY(search->dayPicker()->isOpen());
    QCOMPARE(search->dayPicker()->date(), now);
    // While the picker is open the end button is ignored, so its tag stays 1, the start day's.
    search->click(2);
    QCOMPARE(search->dayPicker()->tag(), 1);
    // confirm closes the picker and writes the day, with dots, into the start field only.
    search->dayPicker()->confirm(QStringLiteral("2026-01-05"));
    QVERIFY(!search->dayPicker()->isOpen());
    QCOMPARE(search->startDay(), QStringLiteral("2026.01.05"));
    QCOMPARE(search->endDay(), NSUtil::getNowDateFormatToPoint());
    // A cancelled picker changes nothing; it opens again on the day shown.
    search->click(1);
    QCOMPARE(search->dayPicker()->date(), QDate(2026, 1, 5));
    search->dayPicker()->cancel();
    QCOMPARE(search->startDay(), QStringLiteral("2026.01.05"));
    search->click(2);
    search->dayPicker()->confirm(QStringLiteral("2025-12-31"));
    QCOMPARE(search->endDay(), QStringLiteral("2025.12.31"));
    // A start after the end is sent as it is.
    const JsonObject params = RequestParams::orderSearch(search->searchInfo(), 1);
    QCOMPARE(params.value("start_date").text(), QStringLiteral("2026-01-05"));
    QCOMPARE(params.value("end_date").text(), QStringLiteral("2025-12-31"));

    // The platform picker: a choice titles the button, taking it back restores "选择平台".
    search->click(3);
    auto *picker = m_session->env.window()->topScreen();
    QCOMPARE(picker->className(), QStringLiteral("SelectPlatformController"));
    auto *platforms = picker->property("platforms").value<RecordListModel *>();
    QVERIFY(platforms);
    // The platforms arrive asynchronously; index 1 below needs at least two of them.
    QVERIFY(waitUntil([platforms] { return platforms->count() > 0; }));
    const PlatformInfo second = platforms->at<PlatformInfo>(1);
    // checkBtnClick chooses an index, and the same index again takes the choice back.
    QVERIFY(QMetaObject::invokeMethod(picker, "checkBtnClick", Q_ARG(int, 1)));
    QCOMPARE(search->platformTitle(), second.platform_name.text());
    QCOMPARE(search->info().platform_id.text(), second.platform_id.text());
    QCOMPARE(RequestParams::orderSearch(search->searchInfo(), 1).value("platform_id").text(),
             second.platform_id.text());
    QVERIFY(QMetaObject::invokeMethod(picker, "checkBtnClick", Q_ARG(int, 1)));
    QCOMPARE(search->platformTitle(), QStringLiteral("选择平台"));
    // With no platform chosen, the key is left out of the request rather than sent empty.
    QVERIFY(!RequestParams::orderSearch(search->searchInfo(), 1).contains(QStringLiteral("platform_id")));
    // The last choice stays when the picker is left.
    const QString firstName = platforms->at<PlatformInfo>(0).platform_name.text();
    QVERIFY(QMetaObject::invokeMethod(picker, "checkBtnClick", Q_ARG(int, 0)));
    // click(0) on the picker is its back; the form keeps the last choice made.
    QVERIFY(QMetaObject::invokeMethod(picker, "click", Q_ARG(int, 0)));
    QCOMPARE(m_session->env.window()->topScreen(), search);
    QCOMPARE(search->platformTitle(), firstName);

    // Back takes a picker on show away first, then leaves.
    NavigationStack *stack = search->navigationController();
    search->click(1);
    // Back with the picker open closes it and also pops the form, leaving only the order list at
    // depth 1.
    search->click(0);
    QVERIFY(!search->dayPicker()->isOpen());
    QCOMPARE(stack->depth(), 1);
}

void TestSearch::searchFindsTheMatchingOrders_data()
{
    QTest::addColumn<int>("daysBack");    // the start day, so many days before today
    QTest::addColumn<int>("endDaysBack"); // the end day likewise
    QTest::addColumn<bool>("collect");
    QTest::addColumn<QString>("platformId");
    QTest::addColumn<QString>("orderNo"); // "serial": part of a demo order's number
    QTest::addColumn<QString>("phoneNo");

    QTest::newRow("today, not collected") << 0 << 0 << false << ""
                                          << ""
                                          << "";
    QTest::newRow("week, collected") << 6 << 0 << true << ""
                                     << ""
                                     << "";
    QTest::newRow("week, not collected") << 6 << 0 << false << ""
                                         << ""
                                         << "";
    QTest::newRow("two days ago to yesterday") << 2 << 1 << false << ""
                                               << ""
                                               << "";
    QTest::newRow("platform 1 over the week") << 6 << 0 << false << "1"
                                              << ""
                                              << "";
    QTest::newRow("order number part") << 6 << 0 << false << ""
                                       << "serial"
                                       << "";
    QTest::newRow("phone tail") << 6 << 0 << false << ""
                                << ""
                                << "5678";
    QTest::newRow("nothing on a day") << 10 << 10 << false << ""
                                      << ""
                                      << "";
    // A start three days after the end matches no order, so the service's refusal is checked
    // instead of the empty view.
    QTest::newRow("start after end") << 0 << 3 << false << ""
                                     << ""
                                     << "";
}

void TestSearch::searchFindsTheMatchingOrders()
{
    QFETCH(int, daysBack);
    QFETCH(int, endDaysBack);
    QFETCH(bool, collect);
    QFETCH(QString, platformId);
    QFETCH(QString, orderNo);
    QFETCH(QString, phoneNo);

    const QList<DemoOrder> all = demoOrders();
    const QString flag = collect ? QStringLiteral("1") : QStringLiteral("2");
    if (orderNo == QLatin1String("serial")) {
        // The middle of a not-collected order's number from the week.
        for (const DemoOrder &o : all) {
            // Takes the first order with the wanted flag and a serial longer than ten, and uses
            // eight characters from its fifth on.
            if (o.collect == flag && o.serial.size() > 10) {
                orderNo = o.serial.mid(4, 8);
                break;
            }
        }
        QVERIFY(!orderNo.isEmpty());
    }
    const QDate from = today().addDays(-daysBack);
    const QDate to = today().addDays(-endDaysBack);
    QSet<QString> expected;
    for (const DemoOrder &o : all) {
        // The range is inclusive at both ends; a start after the end leaves the expected set
        // empty.
        if (o.day < from || o.day > to || o.collect != flag)
            continue;
        if (!platformId.isEmpty() && o.platformId != platformId)
            continue;
        // The number filter matches any substring and the phone filter only a suffix.
        if (!orderNo.isEmpty() && !o.serial.contains(orderNo))
            continue;
        if (!phoneNo.isEmpty() && !o.phone.endsWith(phoneNo))
            continue;
        expected.insert(o.id);
    }

    OrderSearchController *search = openSearch();
    QVERIFY(search);
    // Days are set through the picker, so its conversion from dashed to dotted days is tested on
    // the way.
    search->click(1);
    search->dayPicker()->confirm(dashed(from));
    search->click(2);
    search->dayPicker()->confirm(dashed(to));
    if (collect)
        search->click(4);
    if (!platformId.isEmpty())
        search->callBack(QVariant::fromValue(PlatformInfo::infoFromDict(
            JsonValue(JsonObject{{"platform_id", platformId}, {"platform_name", "P"}}))));
    search->setOrderNo(orderNo);
    search->setPhoneNo(phoneNo);
    SearchResultController *results = searchAll(search);
    QVERIFY(results);

    QSet<QString> found;
    for (const OrderList &o : results->results()->model()->records<OrderList>())
        found.insert(o.order_id.text());
    // A count equal to the set's size means no order came back twice across pages.
    QCOMPARE(results->results()->model()->count(), found.size()); // each once
    QCOMPARE(found, expected);
    if (from > to) {
        // Sent as it stands; the service refuses it with its message.
        QCOMPARE(ToastService::instance()->texts(), QStringList{QStringLiteral("开始日期不能晚于结束日期")});
        QVERIFY(!results->results()->isRefreshing());
        return;
    }
    // A search within range shows the empty view exactly when nothing is expected, and raises no
    // toast.
    QCOMPARE(results->results()->emptyShown(), expected.isEmpty());
    QVERIFY(ToastService::instance()->history().isEmpty());
}

void TestSearch::resultsPageAndFail()
{
    OrderSearchController *search = openSearch();
    QVERIFY(search);
    search->click(1);
    search->dayPicker()->confirm(dashed(today().addDays(-6)));
    search->click(2);
    search->dayPicker()->confirm(dashed(today())); // the sandbox's day, which need not be this machine's
    search->click(5);
    auto *results = qobject_cast<SearchResultController *>(m_session->env.window()->topScreen());
    QVERIFY(results);
    PagedList *pages = results->results();
    QVERIFY(loaded(pages));
    // More than twenty: a second page behind the pull-up.
    QCOMPARE(pages->model()->count(), 20);
    QCOMPARE(pages->pageCount(), 2);
    QVERIFY(pages->footerAttached());

    // A failed pull-up: its message, the refresher ends, the rows stay and the page is asked again.
    m_session->sim(QStringLiteral("/sim/fail"),
                   JsonObject{{"method", "order.get_list"}, {"errcode", 40020}, {"message", "查询太频繁"}});
    results->footerRereshing();
    QVERIFY(loaded(pages));
    QCOMPARE(ToastService::instance()->texts(), QStringList{QStringLiteral("查询太频繁")});
    QCOMPARE(pages->model()->count(), 20);
    QVERIFY(pages->footerAttached());
    results->footerRereshing();
    QVERIFY(loaded(pages));
    // The second page arrives, and as the last one it takes the footer away.
    QVERIFY(pages->model()->count() > 20);
    QVERIFY(!pages->footerAttached());

    // A pull-down overtaken by another: one page of rows.
    m_session->sim(QStringLiteral("/sim/hold"), JsonObject{{"method", "order.get_list"}});
    results->headerRereshing();
    // Waits until the first pull-down's request is held, so that the second one surely overtakes
    // it.
    QVERIFY(waitUntil([this] { return m_session->sandbox.heldCount() == 1; }));
    results->headerRereshing();
    QVERIFY(loaded(pages));
    // The held answer arrives after the second pull-down has loaded; 300 ms gives it time, and it
    // must neither add rows nor restart the refresher.
    m_session->sim(QStringLiteral("/sim/release"));
    QTest::qWait(300);
    QCOMPARE(pages->model()->count(), 20);
    QVERIFY(!pages->isRefreshing());
}

void TestSearch::rowActionsInTheResults()
{
    OrderSearchController *search = openSearch();
    QVERIFY(search);
    // The sandbox's day (which need not be this machine's), not collected.
    search->click(1);
    search->dayPicker()->confirm(dashed(today()));
    search->click(2);
    search->dayPicker()->confirm(dashed(today()));
    SearchResultController *results = searchAll(search);
    QVERIFY(results);
    RecordListModel *rows = results->results()->model();
    NavigationStack *stack = results->navigationController();
    // The stack depth with the results on top, used to check that the cancel flow returns exactly
    // there.
    const int depth = stack->depth();

    // Re-send a waiting order that can be re-sent.
    int row = -1;
    // The first waiting order with is_retry 1, the case that shows the re-send button.
    for (int i = 0; i < rows->count() && row < 0; ++i) {
        const OrderList o = rows->at<OrderList>(i);
        if (o.order_status.text() == QLatin1String("10") && o.is_retry == 1)
            row = i;
    }
    QVERIFY(row >= 0);
    results->reTryBtn(0, row, rows->at<OrderList>(row).order_id.text());
    // The result arrives from the service, so the test waits for any toast before reading its
    // text.
    QVERIFY(waitUntil([] { return !ToastService::instance()->history().isEmpty(); }));
    QCOMPARE(ToastService::instance()->texts(), QStringList{QStringLiteral("重发订单成功")});

    // The add-on order for an accepted order with a courier, without a title.
    row = -1;
    // Uses the same add-on rule the cell's tap applies: status 20, is_retry 2 and a courier other
    // than "0".
    for (int i = 0; i < rows->count() && row < 0; ++i) {
        const OrderList o = rows->at<OrderList>(i);
        if (o.order_status.text() == QLatin1String("20") && o.is_retry == 2 &&
            o.courier_id.text() != QLatin1String("0"))
            row = i;
    }
    QVERIFY(row >= 0);
    const OrderList accepted = rows->at<OrderList>(row);
    results->clickBtn(0, row, accepted.order_id.text());
    auto *addOn = qobject_cast<AddOrderPage *>(stack->topScreen());
    QVERIFY(addOn);
    QCOMPARE(addOn->order().order_id.text(), accepted.order_id.text());
    QVERIFY(addOn->title().isEmpty());
    QVERIFY(addOn->hidesBottomBarWhenPushed());
    // Popped without animation; any reload it triggers must finish before the rows are read again.
    stack->pop(false);
    QVERIFY(loaded(results->results()));

    // Cancel: the opener is the results screen; the order comes back cancelled on the reload.
    row = -1;
    for (int i = 0; i < rows->count() && row < 0; ++i) {
        if (rows->at<OrderList>(i).order_status.text() == QLatin1String("10"))
            row = i;
    }
    QVERIFY(row >= 0);
    const QString id = rows->at<OrderList>(row).order_id.text();
    results->clickCancle(0, row, id);
    auto *cancel = qobject_cast<CancelOrderController *>(stack->topScreen());
    QVERIFY(cancel);
    QCOMPARE(cancel->delegate(), results);
    // Chooses the reason at index 1, then submits with button 1, after which the screen returns to
    // the results.
    cancel->didSelectRow(1);
    cancel->click(1);
    QVERIFY(waitUntil([results] { return results->isOnShow(); }));
    QCOMPARE(stack->depth(), depth);
    QVERIFY(loaded(results->results()));
    // The order is found again by id, since the reload may have moved it.
    const int after = rows->indexOf("order_id", id);
    QVERIFY(after >= 0);
    QCOMPARE(rows->at<OrderList>(after).order_status.text(), QStringLiteral("99"));

    // The cancel's report removes that order's row, wherever it now stands.
    const int count = rows->count();
    // callBack removes the row with this id; a second call for the now-absent id changes nothing.
    results->callBack(0, id);
    QCOMPARE(rows->count(), count - 1);
    QCOMPARE(rows->indexOf("order_id", id), -1);
    results->callBack(0, id);
    QCOMPARE(rows->count(), count - 1);

    // A row opens the order's detail.
    const QString first = rows->at<OrderList>(0).order_id.text();
    // rowClick pushes the detail page for that order, which then loads its details on its own.
    results->rowClick(0, 0, first);
    auto *info = qobject_cast<OrderInfoPage *>(stack->topScreen());
    QVERIFY(info);
    QCOMPARE(info->orderInfo().order_id.text(), first);
    QVERIFY(waitUntil([info] { return info->loaded(); }));
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
