// The order-list tab against the sandbox service: the three groups page by page, pull-down and
// pull-up, re-send, notice marks and the badge, late answers dropped, failed pull-ups, row actions
// that reach screens by name; and against a fixture server the answers the sandbox never gives.

#include "cancelordercontroller.h"
#include "fixtureserver.h"
#include "kmrlistorderpage.h"
#include "modelrows.h"
#include "navigationstack.h"
#include "orderinfopage.h"
#include "orderlistview.h"
#include "ordersearchcontroller.h"
#include "ordertesting.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

QStringList states(const PagedList *list)
{
    QStringList codes;
    for (const OrderList &o : list->model()->records<OrderList>())
        codes.append(o.order_status.text());
    return codes;
}

QSet<QString> stateSet(const PagedList *list)
{
    const QStringList codes = states(list);
    return QSet<QString>(codes.cbegin(), codes.cend());
}

bool loaded(const PagedList *list)
{
    return waitUntil([list] { return !list->isRefreshing(); });
}

JPushInfo notice(const char *action)
{
    return JPushInfo::infoFromDict(JsonValue(JsonObject{{"action", action}}));
}

} // namespace

class TestOrderList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void groupsPageToTheEnd();
    void refreshReplacesThePage();
    void lateAnswersChangeNothing();
    void failedPullUpAsksTheSamePageAgain();
    void reSendOnce();
    void noticesMarkOrReload();
    void comingOnScreenClearsTheBadge();
    void rowActionsActByOrder();
    void answersTheSandboxNeverGives();
    void malformedSuccessKeepsTheRows_data();
    void malformedSuccessKeepsTheRows();

private:
    KmrListOrderPage *showList();

    std::unique_ptr<SandboxSession> m_session;
};

void TestOrderList::init()
{
    m_session = std::make_unique<SandboxSession>();
    QVERIFY(m_session->isRunning());
}

void TestOrderList::cleanup()
{
    m_session.reset();
}

// The home with the list tab on show.
KmrListOrderPage *TestOrderList::showList()
{
    AppDelegate *app = m_session->env.app();
    app->showHomePage();
    app->window()->selectTab(1);
    return qobject_cast<KmrListOrderPage *>(app->window()->topScreen());
}

void TestOrderList::groupsPageToTheEnd()
{
    KmrListOrderPage *page = showList();
    QVERIFY(page);
    QCOMPARE(page->title(), QStringLiteral("订单列表"));
    OrderListView *view = page->listView();
    QVERIFY(view);
    QCOMPARE(view->currentTab(), 0);
    QCOMPARE(view->statu(), QStringLiteral("10,20,30"));

    // 25 pending orders: three pages of ten, then no pull-up.
    PagedList *pending = view->leftData();
    QVERIFY(loaded(pending));
    QCOMPARE(pending->model()->count(), 10);
    QCOMPARE(pending->pageCount(), 3);
    QVERIFY(pending->footerAttached());
    for (int expected : {20, 25}) {
        pending->pullUp();
        QVERIFY(loaded(pending));
        QCOMPARE(pending->model()->count(), expected);
    }
    QVERIFY(!pending->footerAttached());
    pending->pullUp();
    QVERIFY(!pending->isRefreshing());
    for (const QString &code : states(pending))
        QVERIFY2(QStringList({"10", "20", "30"}).contains(code), qPrintable(code));
    // No order twice.
    QStringList ids;
    for (const OrderList &o : pending->model()->records<OrderList>())
        ids.append(o.order_id.text());
    ids.removeDuplicates();
    QCOMPARE(ids.size(), 25);

    // The finished and cancelled tabs load their own groups.
    view->btnClick(1);
    QCOMPARE(view->statu(), QStringLiteral("40"));
    QVERIFY(loaded(view->middleData()));
    QCOMPARE(view->middleData()->model()->count(), 10);
    QCOMPARE(stateSet(view->middleData()), QSet<QString>{"40"});
    view->btnClick(2);
    QVERIFY(loaded(view->rightData()));
    QVERIFY(view->rightData()->model()->count() > 0);
    for (const QString &code : states(view->rightData()))
        QVERIFY(code == QLatin1String("98") || code == QLatin1String("99"));
    QVERIFY(!view->rightData()->emptyShown());
    // The pending rows stay while another tab is on show.
    QCOMPARE(pending->model()->count(), 25);
}

void TestOrderList::refreshReplacesThePage()
{
    KmrListOrderPage *page = showList();
    PagedList *pending = page->listView()->leftData();
    QVERIFY(loaded(pending));
    pending->pullUp();
    QVERIFY(loaded(pending));
    QCOMPARE(pending->model()->count(), 20);
    // The first order is delivered meanwhile: the pull-down shows page 1 anew, without it.
    const OrderList first = pending->model()->at<OrderList>(0);
    QVERIFY(m_session
                ->sim("/sim/advance_order",
                      JsonObject{{"order_id", first.order_id}, {"order_status", "40"}})["ok"]
                .toBool());
    pending->pullDown();
    QVERIFY(loaded(pending));
    QCOMPARE(pending->model()->count(), 10);
    QVERIFY(pending->footerAttached());
    QCOMPARE(pending->model()->indexOf("order_id", first.order_id.text()), -1);
    QCOMPARE(pending->pageCount(), 3); // 24 orders left
}

void TestOrderList::lateAnswersChangeNothing()
{
    KmrListOrderPage *page = showList();
    OrderListView *view = page->listView();
    PagedList *pending = view->leftData();
    QVERIFY(loaded(pending));

    // A slow pull-up for page 2, overtaken by a pull-down: page 2 arrives last and is not added.
    m_session->sim("/sim/hold", JsonObject{{"method", "order.get_list"}});
    pending->pullUp();
    QVERIFY(waitUntil([this] { return m_session->sandbox.heldCount() == 1; }));
    pending->pullDown();
    QVERIFY(loaded(pending));
    QCOMPARE(pending->model()->count(), 10);
    m_session->sim("/sim/release");
    QTest::qWait(300);
    QCOMPARE(pending->model()->count(), 10);
    QCOMPARE(pending->loadedPage(), 1);
    QVERIFY(!pending->isRefreshing());

    // Two reloads at once: one page of rows, no duplicates, whichever order the answers come in.
    m_session->sim("/sim/hold", JsonObject{{"method", "order.get_list"}});
    page->listView()->setupRefresh();
    QVERIFY(waitUntil([this] { return m_session->sandbox.heldCount() == 1; }));
    page->listView()->setupRefresh();
    QVERIFY(loaded(pending));
    m_session->sim("/sim/release");
    QTest::qWait(300);
    QCOMPARE(pending->model()->count(), 10);

    // A pending answer after a switch to the finished tab: the finished tab shows its own orders.
    m_session->sim("/sim/hold", JsonObject{{"method", "order.get_list"}});
    view->setupRefresh();
    QVERIFY(waitUntil([this] { return m_session->sandbox.heldCount() == 1; }));
    view->btnClick(1);
    QVERIFY(loaded(view->middleData()));
    m_session->sim("/sim/release");
    QVERIFY(loaded(pending));
    QTest::qWait(200);
    QCOMPARE(stateSet(view->middleData()), QSet<QString>{"40"});
    QVERIFY(!view->middleData()->isRefreshing());
}

void TestOrderList::failedPullUpAsksTheSamePageAgain()
{
    KmrListOrderPage *page = showList();
    PagedList *pending = page->listView()->leftData();
    QVERIFY(loaded(pending));
    m_session->sim("/sim/fail", JsonObject{{"method", "order.get_list"}, {"errcode", 50000}});
    pending->pullUp();
    QVERIFY(loaded(pending));
    QCOMPARE(pending->model()->count(), 10);
    QCOMPARE(pending->loadedPage(), 1);
    QVERIFY(pending->footerAttached());
    // A failed load shows nothing.
    QVERIFY(ToastService::instance()->texts().isEmpty());
    pending->pullUp();
    QVERIFY(loaded(pending));
    QCOMPARE(pending->model()->count(), 20);
    QCOMPARE(pending->loadedPage(), 2);
}

void TestOrderList::reSendOnce()
{
    KmrListOrderPage *page = showList();
    OrderListView *view = page->listView();
    PagedList *pending = view->leftData();
    QVERIFY(loaded(pending));
    int row = -1;
    for (int i = 0; i < pending->model()->count(); ++i) {
        if (pending->model()->get(i).value("cell").value<OrderListCell>().button ==
            OrderListCell::ReSendButton)
            row = i;
    }
    QVERIFY(row >= 0);
    const OrderList o = pending->model()->at<OrderList>(row);
    QCOMPARE(o.is_retry, 1);

    view->reTryBtn(0, row, o.order_id.text());
    QCOMPARE(pending->model()->at<OrderList>(row).is_retry, 2);
    view->reTryBtn(0, row, o.order_id.text()); // the button is gone: nothing
    QVERIFY(waitUntil([] { return !ToastService::instance()->texts().isEmpty(); }));
    QTest::qWait(200);
    QCOMPARE(ToastService::instance()->texts(), QStringList{"重发订单成功"});

    // The service has it too: after a reload the row offers no re-send.
    pending->pullDown();
    QVERIFY(loaded(pending));
    const int again = pending->model()->indexOf("order_id", o.order_id.text());
    QVERIFY(again >= 0);
    QCOMPARE(pending->model()->at<OrderList>(again).is_retry, 2);
}

void TestOrderList::noticesMarkOrReload()
{
    KmrListOrderPage *page = showList();
    OrderListView *view = page->listView();
    AppDelegate *app = m_session->env.app();
    QVERIFY(loaded(view->leftData()));
    QVERIFY(app->isListPage());

    // On the finished tab a confirm notice dots the pending tab; tapping it removes the dot.
    view->btnClick(1);
    QVERIFY(loaded(view->middleData()));
    page->refershO2OTip(notice("shop_confirm_order"));
    QVERIFY(view->pendingDot());
    QVERIFY(!view->finishedDot());
    QVERIFY(!view->middleData()->isRefreshing());
    // A finish notice while the confirm mark is still set acts on the pending tab again.
    page->Biaoji(notice("shop_finish_order"));
    QVERIFY(!view->finishedDot());
    view->btnClick(0);
    QVERIFY(!view->pendingDot());
    QVERIFY(!app->palyHas());
    QVERIFY(loaded(view->leftData()));

    // On the pending tab, with the list on show, a re-send notice reloads it.
    page->refershO2OTip(notice("shop_retry_order"));
    QVERIFY(view->leftData()->headerRefreshing());
    QVERIFY(loaded(view->leftData()));
    QVERIFY(!app->palyHas());
    // A finish notice dots the finished tab.
    page->Biaoji(notice("shop_finish_order"));
    QVERIFY(view->finishedDot());
    // Another notice marks nothing.
    page->Biaoji(notice("shop_balance"));
    QVERIFY(!view->leftData()->isRefreshing());

    // Sent by another tab (the list not on show): a dot at most, never a reload.
    app->setIsListPage(false);
    page->Biaoji(notice("shop_confirm_order"));
    QVERIFY(!view->leftData()->isRefreshing());
    QVERIFY(app->palyHas());

    // Leaving the list clears both marks; the dots stay.
    app->window()->selectTab(0);
    QVERIFY(!app->palyHas());
    QVERIFY(!app->haved());
    QVERIFY(view->finishedDot());
}

void TestOrderList::comingOnScreenClearsTheBadge()
{
    AppDelegate *app = m_session->env.app();
    app->setBadgeNumber(4);
    HomePage *home = app->showHomePage();
    QCOMPARE(home->badge(1), QStringLiteral("4"));
    app->window()->selectTab(1);
    QCOMPARE(app->badgeNumber(), 0);
    QVERIFY(home->badge(1).isEmpty());
}

void TestOrderList::rowActionsActByOrder()
{
    KmrListOrderPage *page = showList();
    OrderListView *view = page->listView();
    PagedList *pending = view->leftData();
    QVERIFY(loaded(pending));
    NavigationStack *stack = page->navigationController();
    QVERIFY(stack);

    // The cancel screen opens for the row's order, and the search from the bar.
    const OrderList second = pending->model()->at<OrderList>(1);
    view->clickCancle(0, 1, second.order_id.text());
    QCOMPARE(stack->depth(), 2);
    auto *cancel = qobject_cast<CancelOrderController *>(stack->topScreen());
    QVERIFY(cancel);
    QCOMPARE(cancel->orderId(), second.order_id.text());
    QCOMPARE(cancel->index(), 1);
    QVERIFY(!cancel->hidesBottomBarWhenPushed());
    stack->pop(false);
    QVERIFY(loaded(pending));
    page->searchBtnClick();
    QCOMPARE(stack->depth(), 2);
    QVERIFY(qobject_cast<OrderSearchController *>(stack->topScreen()));
    QVERIFY(stack->topScreen()->hidesBottomBarWhenPushed());
    stack->pop(false);
    QVERIFY(loaded(pending)); // the list came back on screen and reloaded

    // A tap on a row whose order has gone does nothing; a tap on a row opens its detail.
    view->rowClick(0, 0, QStringLiteral("no-such-order"));
    view->rowClick(0, 50, QString());
    QCOMPARE(stack->depth(), 1);
    const OrderList first = pending->model()->at<OrderList>(0);
    view->rowClick(0, 0, first.order_id.text());
    QCOMPARE(stack->depth(), 2);
    auto *info = qobject_cast<OrderInfoPage *>(stack->topScreen());
    QVERIFY(info);
    QVERIFY(info->hidesBottomBarWhenPushed());
    QCOMPARE(info->orderInfo().order_id.text(), first.order_id.text());
    QVERIFY(waitUntil([info] { return info->loaded(); }));
}

void TestOrderList::answersTheSandboxNeverGives()
{
    FixtureServer server;
    Config config = Config::current();
    config.endpoint = server.url();
    Config::setCurrent(config);
    auto page = [](std::initializer_list<std::pair<const char *, const char *>> rows, int pages) {
        JsonValue::Array list;
        for (const auto &[id, state] : rows)
            list.append(JsonValue(JsonObject{{"order_id", id}, {"order_status", state}}));
        return FixtureServer::envelopeReply(JsonObject{{"list", list}, {"total", 0}, {"pages", pages}});
    };

    KmrListOrderPage listPage;
    listPage.loadViewIfNeeded();
    PagedList *pending = listPage.listView()->leftData();
    server.enqueue(page({{"1", "10"}, {"2", "20"}}, 2));
    listPage.listView()->setupRefresh();
    QVERIFY(loaded(pending));
    QCOMPARE(server.lastReceived().params.value("order_status").text(), QStringLiteral("10,20,30"));
    QCOMPARE(server.lastReceived().params.value("page_size").text(), QStringLiteral("10"));
    QCOMPARE(server.lastReceived().params.value("page_no").text(), QStringLiteral("1"));
    QCOMPARE(server.lastReceived().params.value("order_by").text(), QStringLiteral("1"));

    // A page of another group's orders is dropped; the refresher ends.
    server.enqueue(page({{"9", "40"}}, 2));
    pending->pullUp();
    QVERIFY(loaded(pending));
    QCOMPARE(server.lastReceived().params.value("page_no").text(), QStringLiteral("2"));
    COMPARE_MODEL_ROWS(pending->model(), {"order_id"}, (QList<QVariantList>{{"1"}, {"2"}}));

    // An empty later page: the rows stay and no empty text shows over them.
    server.enqueue(page({}, 2));
    pending->pullUp();
    QVERIFY(loaded(pending));
    QCOMPARE(pending->model()->count(), 2);
    QVERIFY(!pending->emptyShown());
    // An empty first page empties the group and shows "暂无订单"; a tab switch hides it.
    server.enqueue(page({}, 0));
    pending->pullDown();
    QVERIFY(loaded(pending));
    QCOMPARE(pending->model()->count(), 0);
    QVERIFY(pending->emptyShown());
    QCOMPARE(pending->emptyText(), QStringLiteral("暂无订单"));
    server.enqueue(page({{"5", "40"}}, 1));
    server.enqueue(page({}, 0));
    listPage.listView()->btnClick(1);
    listPage.listView()->btnClick(0);
    QVERIFY(loaded(pending));
    QVERIFY(loaded(listPage.listView()->middleData()));
    QVERIFY(waitUntil([&server] { return server.receivedCount() == 6; }));
}

// A success whose "data" is no page is a failed request: the rows on show stay, no "暂无订单"
// shows over an empty group, and, as for every failed load of the list, no toast.
void TestOrderList::malformedSuccessKeepsTheRows_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("data a text") << FixtureServer::envelope(JsonValue("x"));
    QTest::newRow("data null") << FixtureServer::envelope(JsonValue(nullptr));
    QTest::newRow("data absent") << FixtureServer::envelope(JsonValue());
    QTest::newRow("no list") << FixtureServer::envelope(JsonObject{{"total", 0}, {"pages", 0}});
}

void TestOrderList::malformedSuccessKeepsTheRows()
{
    QFETCH(QByteArray, body);
    FixtureServer server;
    Config config = Config::current();
    config.endpoint = server.url();
    Config::setCurrent(config);
    KmrListOrderPage listPage;
    listPage.loadViewIfNeeded();
    PagedList *pending = listPage.listView()->leftData();
    server.enqueue(FixtureServer::envelopeReply(JsonObject{
        {"list", JsonValue::Array{JsonValue(JsonObject{{"order_id", "1"}, {"order_status", "10"}})}},
        {"total", 1},
        {"pages", 1}}));
    listPage.listView()->setupRefresh();
    QVERIFY(loaded(pending));
    QCOMPARE(pending->model()->count(), 1);

    server.enqueue(FixtureServer::Reply(200, body));
    pending->pullDown();
    QVERIFY(loaded(pending));
    COMPARE_MODEL_ROWS(pending->model(), {"order_id"}, QList<QVariantList>{{"1"}});
    QVERIFY(!pending->emptyShown());
    QVERIFY(!ToastService::instance()->texts().contains(QStringLiteral("请求返回异常")));
}

QTEST_MAIN(TestOrderList)
#include "tst_orderlist.moc"
