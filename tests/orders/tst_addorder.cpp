// The add-on order against the sandbox service: opened from an order-list row and from a search
// result for an order under way, its form names the order's courier and the order it sends reaches
// that courier; the openers offer it only where they should; the registry refuses bad arguments; an
// order without a courier gives a plain off-line order.

#include "addorderpage.h"
#include "kmrlistorderpage.h"
#include "navigationstack.h"
#include "offlineview.h"
#include "orderlistview.h"
#include "ordersearchcontroller.h"
#include "ordertesting.h"
#include "sandboxdb.h"
#include "screenregistry.h"
#include "searchresultcontroller.h"
#include "toastservice.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

bool loaded(const PagedList *list)
{
    return waitUntil([list] { return !list->isRefreshing(); });
}

// The row of an accepted order with a courier, which offers the add-on order; -1 for none.
int acceptedWithCourier(const RecordListModel *rows)
{
    for (int i = 0; i < rows->count(); ++i) {
        const OrderList o = rows->at<OrderList>(i);
        if (o.order_status.text() == QLatin1String("20") && o.is_retry == 2 &&
            o.courier_id.text() != QLatin1String("0"))
            return i;
    }
    return -1;
}

int rowInState(const RecordListModel *rows, const QString &state)
{
    for (int i = 0; i < rows->count(); ++i) {
        if (rows->at<OrderList>(i).order_status.text() == state)
            return i;
    }
    return -1;
}

struct StoredOrder
{
    QString courier, status, phone, address;
};

// The shop's orders created after the given order id, oldest first.
QList<StoredOrder> ordersAfter(SandboxServer &sandbox, qint64 afterId)
{
    QSqlQuery q = sandbox.service().db().query(
        QStringLiteral("SELECT courier_id, order_status, receive_phone, address FROM orders"
                       " WHERE shop_id = ? AND id > ? ORDER BY id"),
        {DemoData::DemoShopId, afterId});
    QList<StoredOrder> list;
    while (q.next())
        list.append(
            {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return list;
}

qint64 lastOrderId(SandboxServer &sandbox)
{
    QSqlQuery q = sandbox.service().db().query(QStringLiteral("SELECT MAX(id) FROM orders"));
    return q.next() ? q.value(0).toLongLong() : 0;
}

} // namespace

class TestAddOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addOnOrderReachesTheCourier_data();
    void addOnOrderReachesTheCourier();
    void offeredOnlyForOrdersUnderWay();
    void registryChecksTheArguments_data();
    void registryChecksTheArguments();
    void orderWithoutCourierGoesPlain_data();
    void orderWithoutCourierGoesPlain();

private:
    KmrListOrderPage *showList();
    SearchResultController *searchToday();
    // Fills the add-on form, sends, and answers the orders that reached the sandbox.
    QList<StoredOrder> sendFrom(AddOrderPage *page, const QString &phone);

    std::unique_ptr<SandboxSession> m_session;
};

void TestAddOrder::initTestCase()
{
    // The order-list tab is real; the other tab roots' own requests are not this screen's business.
    shopOrdersInit();
    ScreenRegistry::add(QStringLiteral("KmrSendOrderPage"),
                        [] { return new QuietTabRoot(ScreenRole::SendTab); });
    ScreenRegistry::add(QStringLiteral("KmrSettingPage"),
                        [] { return new QuietTabRoot(ScreenRole::SettingsTab); });
}

void TestAddOrder::init()
{
    m_session = std::make_unique<SandboxSession>();
    QVERIFY(m_session->isRunning());
    // No city and no position: the order goes out at once, with coordinates "0".
    m_session->env.app()->setCity(std::nullopt);
    m_session->env.app()->setLan(std::nullopt);
    m_session->env.app()->setLon(std::nullopt);
}

void TestAddOrder::cleanup()
{
    m_session.reset();
}

KmrListOrderPage *TestAddOrder::showList()
{
    AppDelegate *app = m_session->env.app();
    app->showHomePage();
    app->window()->selectTab(1);
    auto *page = qobject_cast<KmrListOrderPage *>(app->window()->topScreen());
    if (!page || !loaded(page->listView()->leftData()))
        return nullptr;
    return page;
}

// The orders of the sandbox's day that are not collected on delivery, every page.
SearchResultController *TestAddOrder::searchToday()
{
    KmrListOrderPage *list = showList();
    if (!list)
        return nullptr;
    list->searchBtnClick();
    auto *search = qobject_cast<OrderSearchController *>(m_session->env.window()->topScreen());
    if (!search)
        return nullptr;
    // The sandbox's day, which need not be this machine's.
    const QString day =
        ShanghaiTime::date(m_session->sandbox.service().now()).toString(QStringLiteral("yyyy-MM-dd"));
    search->click(1);
    search->dayPicker()->confirm(day);
    search->click(2);
    search->dayPicker()->confirm(day);
    search->click(5);
    auto *results = qobject_cast<SearchResultController *>(m_session->env.window()->topScreen());
    if (!results || !loaded(results->results()))
        return nullptr;
    for (int pulls = 0; results->results()->footerAttached() && pulls < 10; ++pulls) {
        results->footerRereshing();
        if (!loaded(results->results()))
            return nullptr;
    }
    return results;
}

QList<StoredOrder> TestAddOrder::sendFrom(AddOrderPage *page, const QString &phone)
{
    OffLineView *form = page->offLineView();
    form->setPhone(phone);
    form->setMoney(QStringLiteral("18.5"));
    form->setAddressText(QStringLiteral("深圳市南山区海德三道126号"));
    const qint64 before = lastOrderId(m_session->sandbox);
    ToastService::instance()->clearHistory();
    form->butClickOFF();
    if (!waitUntil([form] { return !form->busy(); }))
        return {};
    return ordersAfter(m_session->sandbox, before);
}

void TestAddOrder::addOnOrderReachesTheCourier_data()
{
    QTest::addColumn<bool>("fromSearch");
    QTest::addColumn<QString>("title");
    QTest::newRow("order list") << false << QStringLiteral("追加订单");
    QTest::newRow("search results") << true << QString();
}

void TestAddOrder::addOnOrderReachesTheCourier()
{
    QFETCH(bool, fromSearch);
    QFETCH(QString, title);

    NavigationStack *stack = nullptr;
    OrderList under;
    if (fromSearch) {
        SearchResultController *results = searchToday();
        QVERIFY(results);
        RecordListModel *rows = results->results()->model();
        const int row = acceptedWithCourier(rows);
        QVERIFY(row >= 0);
        under = rows->at<OrderList>(row);
        stack = results->navigationController();
        results->clickBtn(0, row, under.order_id.text());
    } else {
        KmrListOrderPage *list = showList();
        QVERIFY(list);
        RecordListModel *rows = list->listView()->leftData()->model();
        const int row = acceptedWithCourier(rows);
        QVERIFY(row >= 0);
        under = rows->at<OrderList>(row);
        stack = list->navigationController();
        list->listView()->clickBtn(0, row, under.order_id.text());
    }
    QVERIFY(stack);
    auto *page = qobject_cast<AddOrderPage *>(stack->topScreen());
    QVERIFY(page);
    QCOMPARE(page->title(), title);
    QVERIFY(page->hidesBottomBarWhenPushed());
    QCOMPARE(page->order().order_id.text(), under.order_id.text());
    OffLineView *form = page->offLineView();
    QCOMPARE(form->courierText(), under.courier_name.text() + QStringLiteral("为您配送"));
    // The form has no courier list here: its courier line opens nothing.
    const int depth = stack->depth();
    form->selectCouriers();
    QCOMPARE(stack->depth(), depth);

    // The new order goes to the courier of the order under way, and is taken at once.
    const QList<StoredOrder> stored = sendFrom(page, QStringLiteral("0755321"));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().courier, under.courier_id.text());
    QCOMPARE(stored.first().status, QStringLiteral("20"));
    QCOMPARE(stored.first().phone, QStringLiteral("0755321"));
    QVERIFY(ToastService::instance()->texts().contains(QStringLiteral("发单成功")));

    // The screen stays with the fields emptied; the next order goes to the same courier.
    QCOMPARE(stack->topScreen(), page);
    QVERIFY(form->phone().isEmpty() && form->money().isEmpty() && form->address().isEmpty());
    QCOMPARE(form->courierText(), under.courier_name.text() + QStringLiteral("为您配送"));
    const QList<StoredOrder> next = sendFrom(page, QStringLiteral("0755322"));
    QCOMPARE(next.size(), 1);
    QCOMPARE(next.first().courier, under.courier_id.text());
}

// The list offers the add-on order in its pending group only, the results for waiting and accepted
// orders only, and neither for an order no longer among the rows.
void TestAddOrder::offeredOnlyForOrdersUnderWay()
{
    KmrListOrderPage *list = showList();
    QVERIFY(list);
    OrderListView *view = list->listView();
    NavigationStack *stack = list->navigationController();
    RecordListModel *pending = view->leftData()->model();
    const int accepted = acceptedWithCourier(pending);
    QVERIFY(accepted >= 0);
    const OrderList order = pending->at<OrderList>(accepted);

    // A row whose order has gone, or an order that is not the row's.
    view->clickBtn(0, accepted, QStringLiteral("no-such-order"));
    OrderList gone = order;
    gone.order_id = JsonValue(QStringLiteral("no-such-order"));
    view->choseZhui(accepted, gone);
    view->choseZhui(pending->count() + 5, gone);
    // An order in delivery offers nothing from its row.
    const int inDelivery = rowInState(pending, QStringLiteral("30"));
    QVERIFY(inDelivery >= 0);
    view->clickBtn(0, inDelivery, pending->at<OrderList>(inDelivery).order_id.text());
    QCOMPARE(stack->depth(), 1);

    // Another group on show: nothing, even for an order of the pending group.
    view->btnClick(1);
    QVERIFY(loaded(view->middleData()));
    view->choseZhui(accepted, order);
    view->clickBtn(0, accepted, order.order_id.text());
    RecordListModel *finished = view->middleData()->model();
    QVERIFY(finished->count() > 0);
    view->clickBtn(1, 0, finished->at<OrderList>(0).order_id.text());
    view->choseZhui(0, finished->at<OrderList>(0));
    QCOMPARE(stack->depth(), 1);

    // The results: a finished or delivering order opens nothing, a waiting one does.
    SearchResultController *results = searchToday(); // on a new home
    QVERIFY(results);
    stack = results->navigationController();
    RecordListModel *rows = results->results()->model();
    const int depth = stack->depth();
    for (const char *state : {"30", "40"}) {
        const int row = rowInState(rows, QString::fromLatin1(state));
        QVERIFY2(row >= 0, state);
        results->choseZhui(row, rows->at<OrderList>(row));
        QCOMPARE(stack->depth(), depth);
    }
    const int waiting = rowInState(rows, QStringLiteral("10"));
    QVERIFY(waiting >= 0);
    OrderList absent = rows->at<OrderList>(waiting);
    absent.order_id = JsonValue(QStringLiteral("no-such-order"));
    results->choseZhui(waiting, absent);
    QCOMPARE(stack->depth(), depth);
    results->choseZhui(waiting, rows->at<OrderList>(waiting));
    QVERIFY(qobject_cast<AddOrderPage *>(stack->topScreen()));
}

void TestAddOrder::registryChecksTheArguments_data()
{
    QTest::addColumn<QVariantMap>("arguments");
    QTest::addColumn<bool>("made");

    OrderList order = OrderList::infoFromDict(
        JsonValue(JsonObject{{"order_id", "7"}, {"courier_id", "2003"}, {"courier_name", "李强"}}));
    QTest::newRow("list") << QVariantMap{{"title", QStringLiteral("追加订单")},
                                         {"order", QVariant::fromValue(order)}}
                          << true;
    QTest::newRow("search") << QVariantMap{{"order", QVariant::fromValue(order)}} << true;
    QTest::newRow("order as text") << QVariantMap{{"order", QStringLiteral("7")}} << false;
    QTest::newRow("order as a map") << QVariantMap{{"order", order.toVariantMap()}} << false;
    QTest::newRow("unknown name") << QVariantMap{{"order", QVariant::fromValue(order)}, {"courier", 2003}}
                                  << false;
    QTest::newRow("form is not an argument")
        << QVariantMap{{"offLineView", QVariant::fromValue<QObject *>(nullptr)}} << false;
}

void TestAddOrder::registryChecksTheArguments()
{
    QFETCH(QVariantMap, arguments);
    QFETCH(bool, made);
    if (!made)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^AddOrderPage")));
    std::unique_ptr<ViewController> screen(ScreenRegistry::create(QStringLiteral("AddOrderPage"), arguments));
    QCOMPARE(screen != nullptr, made);
    if (made) {
        auto *page = qobject_cast<AddOrderPage *>(screen.get());
        QVERIFY(page);
        QCOMPARE(page->order().courier_id.text(), QStringLiteral("2003"));
        QCOMPARE(page->title(), arguments.value(QStringLiteral("title")).toString());
    }
}

void TestAddOrder::orderWithoutCourierGoesPlain_data()
{
    QTest::addColumn<JsonValue>("courierName");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("stored"); // the courier the new order reaches ("0": none)

    QTest::newRow("named") << JsonValue("王芳") << QStringLiteral("王芳为您配送") << QStringLiteral("2002");
    QTest::newRow("无") << JsonValue("无") << OffLineView::DefaultCourierText << QStringLiteral("0");
    QTest::newRow("null") << JsonValue(nullptr) << OffLineView::DefaultCourierText << QStringLiteral("0");
    QTest::newRow("absent") << JsonValue() << OffLineView::DefaultCourierText << QStringLiteral("0");
}

void TestAddOrder::orderWithoutCourierGoesPlain()
{
    QFETCH(JsonValue, courierName);
    QFETCH(QString, line);
    QFETCH(QString, stored);

    JsonObject o{{"order_id", "1"}, {"order_status", "20"}, {"courier_id", "2002"}};
    if (!courierName.isUndefined())
        o.insert(QStringLiteral("courier_name"), courierName);
    auto *page = qobject_cast<AddOrderPage *>(ScreenRegistry::create(
        QStringLiteral("AddOrderPage"),
        {{QStringLiteral("order"), QVariant::fromValue(OrderList::infoFromDict(JsonValue(o)))}}));
    QVERIFY(page);
    AppDelegate *app = m_session->env.app();
    app->showHomePage();
    app->window()->selectTab(1);
    app->window()->topScreen()->navigationController()->push(page, false);
    QCOMPARE(app->window()->topScreen(), page);
    QCOMPARE(page->offLineView()->courierText(), line);

    const QList<StoredOrder> orders = sendFrom(page, QStringLiteral("0755400"));
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.first().courier, stored);
    QCOMPARE(orders.first().status,
             stored == QLatin1String("0") ? QStringLiteral("10") : QStringLiteral("20"));
}

QTEST_MAIN(TestAddOrder)
#include "tst_addorder.moc"
