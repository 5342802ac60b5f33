// The cancel screen against the sandbox service: the reasons' checks, one cancel per tap, the
// cancelled order in the cancelled group, a refused cancel that keeps the choice, and a late success
// after the screen has closed that reaches only the opener.

#include "buttons.h"
#include "cancelorderdelegate.h"
#include "cancelordercontroller.h"
#include "kmrlistorderpage.h"
#include "navigationstack.h"
#include "orderlistview.h"
#include "ordertesting.h"
#include "pagedlist.h"
#include "recordlistmodel.h"
#include "toastservice.h"

#include <QtTest>

namespace {

// An opener of the cancel screen, as the search results are one.
class CancelOpener : public QObject, public CancelOrderDelegate
{
    Q_OBJECT
public:
    // Records each call in order, so a test can check both how many calls reached the opener and
    // the index and order id each one carried.
    void callBack(int index, const QString &orderId) override { calls.append({index, orderId}); }
    QList<QPair<int, QString>> calls;
};

// True once the list has stopped refreshing within waitUntil's wait, false if it is still
// refreshing when the wait ends.
bool loaded(const PagedList *list)
{
    return waitUntil([list] { return !list->isRefreshing(); });
}

} // namespace

// Each test gets its own sandbox session from init(), so a method held or failed with /sim/... in
// one test does not carry over into the next.
class TestCancel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reasonsCheckOneAtATime_data();
    void reasonsCheckOneAtATime();
    void leavingWithoutAReasonSendsNothing_data();
    void leavingWithoutAReasonSendsNothing();
    void cancelMovesTheOrderToTheCancelledGroup();
    void refusedCancelKeepsTheChoice();
    void lateSuccessReachesOnlyTheOpener();

private:
    // A waiting order of the demo shop, its cancel screen opened on the order list's stack.
    CancelOrderController *openCancel(const QString &orderId, QObject *opener = nullptr, int index = 3);
    QString waitingOrder();

    std::unique_ptr<SandboxSession> m_session;
};

void TestCancel::init()
{
    // A fresh session per test: held requests, failures set up with /sim/fail and cancelled orders
    // from the previous test go with the old one.
    m_session = std::make_unique<SandboxSession>();
    QVERIFY(m_session->isRunning());
}

void TestCancel::cleanup()
{
    // Destroying the session releases held answers and waits for running operations before
    // restoring the saved config.
    m_session.reset();
}

// The lowest id among the demo shop's orders in status "10" (the waiting state), as text.
QString TestCancel::waitingOrder()
{
    const QVariant id = m_session->sandbox.service().db().scalar(
        QStringLiteral("SELECT id FROM orders WHERE shop_id = ? AND order_status = '10' ORDER BY id LIMIT 1"),
        {DemoData::DemoShopId});
    return id.toString();
}

// Opens the order-list tab (tab 1) first so the cancel screen is pushed onto that tab's stack; the
// answer is null if the registry makes no screen or the push is refused.
CancelOrderController *TestCancel::openCancel(const QString &orderId, QObject *opener, int index)
{
    AppDelegate *app = m_session->env.app();
    app->showHomePage();
    app->window()->selectTab(1);
    QVariantMap args{{QStringLiteral("order_id"), orderId}, {QStringLiteral("index"), index}};
    // Without an opener no "delegate" argument is passed at all, so the screen has no opener to
    // call back.
    if (opener)
        args.insert(QStringLiteral("delegate"), QVariant::fromValue(opener));
    auto *cancel = qobject_cast<CancelOrderController *>(
        ScreenRegistry::create(QStringLiteral("CancelOrderController"), args));
    if (!cancel || !app->window()->push(cancel))
        return nullptr;
    return cancel;
}

void TestCancel::reasonsCheckOneAtATime_data()
{
    // The expected cancelType in the rows below is the checked row plus one (row 1 gives 2, row 3
    // gives 4), or -1 when no row ends up checked.
    QTest::addColumn<QStringList>("taps"); // "r2": a tap on row 2, "c2": on its check mark
    QTest::addColumn<int>("cancelType");

    QTest::newRow("none") << QStringList{} << -1;
    QTest::newRow("a row") << QStringList{"r1"} << 2;
    QTest::newRow("a mark") << QStringList{"c1"} << 2;
    QTest::newRow("delay, then customer") << QStringList{"r2", "r0"} << 1;
    // Tapping the checked row or its mark a second time unchecks it, leaving no reason.
    QTest::newRow("the checked row again") << QStringList{"r3", "r3"} << -1;
    QTest::newRow("row, then its mark") << QStringList{"r3", "c3"} << -1;
    QTest::newRow("mark, then another row") << QStringList{"c0", "r3"} << 4;
}

void TestCancel::reasonsCheckOneAtATime()
{
    QFETCH(QStringList, taps);
    QFETCH(int, cancelType);
    // No request is sent in this test, so the order id only has to make the screen.
    CancelOrderController *cancel = openCancel(QStringLiteral("1"));
    QVERIFY(cancel);
    QCOMPARE(cancel->title(), QStringLiteral("取消订单"));
    QCOMPARE(cancel->dataSource(), (QStringList{"顾客取消", "发错货", "送货延迟", "商品破损"}));
    QVERIFY(cancel->bindBtn());
    QCOMPARE(cancel->bindBtn()->title(), QStringLiteral("确定"));
    for (const QString &tap : taps) {
        // The text after the tap's letter is the row: "c3" gives 3.
        const int row = tap.mid(1).toInt();
        if (tap.startsWith(u'r'))
            cancel->didSelectRow(row);
        else
            cancel->checkBtnClick(row);
    }
    QCOMPARE(cancel->cancelType(), cancelType);
}

void TestCancel::leavingWithoutAReasonSendsNothing_data()
{
    // "x" only means "a real waiting order"; an empty id opens the screen with no order.
    QTest::addColumn<QString>("orderId");
    QTest::addColumn<int>("reasonRow"); // -1: none
    // The argument passed to click(): 1 is confirm, 0 is back.
    QTest::addColumn<int>("tag");

    QTest::newRow("confirm without a reason") << QStringLiteral("x") << -1 << 1;
    QTest::newRow("back with a reason") << QStringLiteral("x") << 2 << 0;
    QTest::newRow("confirm without an order") << QString() << 2 << 1;
}

void TestCancel::leavingWithoutAReasonSendsNothing()
{
    QFETCH(QString, orderId);
    QFETCH(int, reasonRow);
    QFETCH(int, tag);
    const QString id = orderId.isEmpty() ? QString() : waitingOrder();
    CancelOpener opener;
    CancelOrderController *cancel = openCancel(id, &opener);
    QVERIFY(cancel);
    NavigationStack *stack = cancel->navigationController();
    if (reasonRow >= 0)
        cancel->didSelectRow(reasonRow);
    // Holding order.cancel would keep any request that got out, so a held count of 0 after the
    // wait shows nothing was sent.
    m_session->sim(QStringLiteral("/sim/hold"), JsonObject{{"method", "order.cancel"}});
    cancel->click(tag);
    // A depth of 1 means the cancel screen has left the stack on every row, even when nothing was
    // sent.
    QCOMPARE(stack->depth(), 1);
    QTest::qWait(200);
    QCOMPARE(m_session->sandbox.heldCount(), 0);
    QVERIFY(opener.calls.isEmpty());
    QVERIFY(ToastService::instance()->history().isEmpty());
}

void TestCancel::cancelMovesTheOrderToTheCancelledGroup()
{
    // From a row of the order list's pending group.
    AppDelegate *app = m_session->env.app();
    app->showHomePage();
    app->window()->selectTab(1);
    auto *page = qobject_cast<KmrListOrderPage *>(app->window()->topScreen());
    QVERIFY(page);
    OrderListView *view = page->listView();
    QVERIFY(loaded(view->leftData()));
    // Row 2 of the pending group; the demo data is expected to have at least three pending orders.
    const OrderList order = view->leftData()->model()->at<OrderList>(2);
    view->clickCancle(0, 2, order.order_id.text());
    auto *cancel = qobject_cast<CancelOrderController *>(app->window()->topScreen());
    QVERIFY(cancel);
    cancel->didSelectRow(2);
    // The last tap decides the reason: row 0, which the cancelled row later shows as "顾客取消".
    cancel->didSelectRow(0);

    // Two taps, one request.
    m_session->sim(QStringLiteral("/sim/hold"), JsonObject{{"method", "order.cancel"}});
    cancel->click(1);
    QVERIFY(!cancel->bindBtn()->isEnabled());
    cancel->click(1);
    QVERIFY(waitUntil([this] { return m_session->sandbox.heldCount() == 1; }));
    QTest::qWait(200);
    // Still one held request after the wait: the second tap, made while the button was disabled,
    // sent nothing.
    QCOMPARE(m_session->sandbox.heldCount(), 1);
    m_session->sim(QStringLiteral("/sim/release"));
    // The list page shows again only once the answer has closed the cancel screen.
    QVERIFY(waitUntil([page] { return page->isOnShow(); }));
    QCOMPARE(ToastService::instance()->texts(), QStringList{QStringLiteral("取消成功")});
    QCOMPARE(ToastService::instance()->history().constLast().targetClass,
             QStringLiteral("CancelOrderController"));
    QCOMPARE(page->navigationController()->depth(), 1);

    // The order is cancelled for the customer, and shows in the cancelled group.
    QVERIFY(loaded(view->leftData()));
    QCOMPARE(view->leftData()->model()->indexOf("order_id", order.order_id.text()), -1);
    view->btnClick(2);
    QVERIFY(loaded(view->rightData()));
    const int row = view->rightData()->model()->indexOf("order_id", order.order_id.text());
    QVERIFY(row >= 0);
    const OrderList cancelled = view->rightData()->model()->at<OrderList>(row);
    // Status "99" is the cancelled state, also checked in the database in
    // lateSuccessReachesOnlyTheOpener.
    QCOMPARE(cancelled.order_status.text(), QStringLiteral("99"));
    QCOMPARE(cancelled.cancel_type_title.text(), QStringLiteral("顾客取消"));
}

void TestCancel::refusedCancelKeepsTheChoice()
{
    CancelOpener opener;
    const QString id = waitingOrder();
    CancelOrderController *cancel = openCancel(id, &opener);
    QVERIFY(cancel);
    // The mark of row 3 gives cancelType 4, which must survive the refused call.
    cancel->checkBtnClick(3);
    // The test expects this failure to answer only the next order.cancel, since the second press
    // below succeeds.
    m_session->sim(QStringLiteral("/sim/fail"),
                   JsonObject{{"method", "order.cancel"}, {"errcode", 40010}, {"message", "订单不能取消"}});
    cancel->click(1);
    QVERIFY(waitUntil([] { return !ToastService::instance()->history().isEmpty(); }));
    QCOMPARE(ToastService::instance()->texts(), QStringList{QStringLiteral("订单不能取消")});
    QCOMPARE(m_session->env.window()->topScreen(), cancel);
    QCOMPARE(cancel->cancelType(), 4);
    QVERIFY(cancel->bindBtn()->isEnabled());
    QVERIFY(opener.calls.isEmpty());

    // Pressed again, it goes through.
    cancel->click(1);
    QVERIFY(waitUntil([&opener] { return !opener.calls.isEmpty(); }));
    // The opener gets the index the screen was opened with (3, the default of openCancel) and the
    // order id.
    QCOMPARE(opener.calls, (QList<QPair<int, QString>>{{3, id}}));
}

void TestCancel::lateSuccessReachesOnlyTheOpener()
{
    CancelOpener opener;
    const QString id = waitingOrder();
    // Index 7 differs from openCancel's default, so the callback shows the index really came from
    // these arguments.
    CancelOrderController *cancel = openCancel(id, &opener, 7);
    QVERIFY(cancel);
    NavigationStack *stack = cancel->navigationController();
    cancel->didSelectRow(1);
    m_session->sim(QStringLiteral("/sim/hold"), JsonObject{{"method", "order.cancel"}});
    cancel->click(1);
    QVERIFY(waitUntil([this] { return m_session->sandbox.heldCount() == 1; }));
    // Back while the cancel runs: the screen closes at once.
    cancel->click(0);
    QCOMPARE(stack->depth(), 1);
    // Runs pending deferred deletions, so the closed screen is gone before the held answer is let
    // through.
    AppTestEnv::flushDeletions();
    m_session->sim(QStringLiteral("/sim/release"));
    QVERIFY(waitUntil([&opener] { return !opener.calls.isEmpty(); }));
    QCOMPARE(opener.calls, (QList<QPair<int, QString>>{{7, id}}));
    // No toast, and the list's root stays.
    QVERIFY(ToastService::instance()->history().isEmpty());
    QCOMPARE(stack->depth(), 1);
    // The cancel went through on the service even though its screen had closed.
    QCOMPARE(m_session->sandbox.service()
                 .db()
                 .scalar(QStringLiteral("SELECT order_status FROM orders WHERE id = ?"), {id})
                 .toString(),
             QStringLiteral("99"));
}

QTEST_MAIN(TestCancel)
#include "tst_cancel.moc"
