// The send-orders tab against the sandbox service: a batch of rows arrives as orders of the chosen
// platform with their collect flags, the platform chosen in the tab's real view kept when the tab
// comes on show again, a refused batch keeps its rows, the off-line form's checks, an
// off-line order geocoded through the sandbox's geocoder (by the city, or by the device's position
// first), one order for a triple tap, the address look-up with its picker and its late answers, the
// "city" shop that only has the form, the keyboard's done bar over every screen of the home, and
// the position source let go on a memory warning.

#include "desktopmapmanager.h"
#include "fake_keyboard.h"
#include "fake_mapkit.h"
#include "kmrlistorderpage.h"
#include "kmrsendorderpage.h"
#include "kmrswitchcourierspage.h"
#include "mapmanager.h"
#include "orderlistview.h"
#include "ordertesting.h"
#include "pagedlist.h"
#include "platformapp.h"
#include "screenwindow.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

struct StoredOrder
{
    QString serial, platform, collect, amount, phone, address, latitude, longitude;
};

// The shop's orders created after the given order id, oldest first.
QList<StoredOrder> ordersAfter(SandboxServer &sandbox, qint64 afterId)
{
    QSqlQuery q = sandbox.service().db().query(
        QStringLiteral("SELECT serial_number, platform_id, is_collect, actual_amount, receive_phone, address,"
                       " latitude, longitude FROM orders WHERE shop_id = ? AND id > ? ORDER BY id"),
        {DemoData::DemoShopId, afterId});
    QList<StoredOrder> list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                     q.value(6).toString(), q.value(7).toString()});
    return list;
}

qint64 lastOrderId(SandboxServer &sandbox)
{
    QSqlQuery q = sandbox.service().db().query(QStringLiteral("SELECT MAX(id) FROM orders"));
    return q.next() ? q.value(0).toLongLong() : 0;
}

QStringList toasts()
{
    return ToastService::instance()->texts();
}

} // namespace

class TestSendOrder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void batchArrivesAsOrders();
    void chosenPlatformStaysChosen_data();
    void chosenPlatformStaysChosen();
    void refusedBatchKeepsItsRows();
    void olderCountChangesNothing();
    void formChecks_data();
    void formChecks();
    void offLineOrderIsGeocoded_data();
    void offLineOrderIsGeocoded();
    void chosenCourierGoesWithTheOrder();
    void addressLookUp();
    void cityShopHasOnlyTheForm();
    void doneBarOverEveryScreenOfTheHome_data();
    void doneBarOverEveryScreenOfTheHome();
    void doneBarLooksAtTheKeyboardAgain();
    void noDoneBarOutsideTheHome();
    void memoryWarningLetsThePositionGo();

private:
    KmrSendOrderPage *showSendTab();

    std::unique_ptr<SandboxSession> m_session;
    std::unique_ptr<DesktopMapManager> m_map;
    std::unique_ptr<FakeKeyboardSource> m_keyboard;
    std::unique_ptr<PlatformApp> m_system;
};

void TestSendOrder::init()
{
    m_session = std::make_unique<SandboxSession>();
    QVERIFY(m_session->isRunning());
    // The settings tab's screens live in another library: a stand-in root holds its place.
    ScreenRegistry::add(QStringLiteral("KmrSettingPage"),
                        [] { return new QuietTabRoot(ScreenRole::SettingsTab); });
    // The map kit asks the sandbox's geocoder.
    MapOptions options;
    options.geocoderUrl = m_session->sandbox.endpoint();
    options.geocoderUrl.setPath(Config::current().geocoderUrl.path());
    options.useSystemPosition = false;
    options.fixedPosition.reset();
    m_map = std::make_unique<DesktopMapManager>(options);
    QVERIFY(m_map->start(Config::current().mapKey));
    m_keyboard = std::make_unique<FakeKeyboardSource>();
    m_system = std::make_unique<PlatformApp>();
    Platform platform = m_session->env.app()->platform();
    platform.map = m_map.get();
    platform.keyboard = m_keyboard.get();
    platform.application = m_system.get();
    m_session->env.app()->setPlatform(platform);
}

void TestSendOrder::cleanup()
{
    m_session.reset();
    m_map.reset();
    m_keyboard.reset();
    m_system.reset();
}

// The home with the send tab on show, once the shop (and with it the modes) has come.
KmrSendOrderPage *TestSendOrder::showSendTab()
{
    AppDelegate *app = m_session->env.app();
    app->showHomePage();
    app->window()->selectTab(0);
    auto *page = qobject_cast<KmrSendOrderPage *>(app->window()->topScreen());
    if (!page || !waitUntil([page] { return page->modesBuilt(); }))
        return nullptr;
    return page;
}

void TestSendOrder::batchArrivesAsOrders()
{
    KmrSendOrderPage *page = showSendTab();
    QVERIFY(page);
    QCOMPARE(page->title(), QStringLiteral("平台发单"));
    QVERIFY(!page->switchPage());
    // The demo shop's two platforms; the first is chosen.
    QVERIFY(waitUntil([page] { return page->platView()->titles().size() == 2; }));
    QCOMPARE(page->platView()->tagLine(), 2);
    QCOMPARE(SelectPlatView::tabWidth(375, 2), 187);
    QCOMPARE(SelectPlatView::tabWidth(320, 6), 80);
    QCOMPARE(page->whichPlat().text(), page->platView()->platformArray().first().platform_id.text());
    QVERIFY(waitUntil([page] { return page->orderCount() != QStringLiteral("0"); }));
    const int countBefore = page->orderCount().toInt();

    page->platView()->butClick(1);
    QCOMPARE(page->platView()->lineTag(), 1);
    const QString platform = page->platView()->platformArray().at(1).platform_id.text();
    SendOrderView *rows = page->listView();
    page->addInput();
    page->addInput();
    page->addInput();
    rows->deleteRow(3);
    QCOMPARE(rows->rows()->count(), 3);
    const QStringList serials = {"MT-1001", "MT-1002", "MT-1003"};
    for (int i = 0; i < 3; ++i) {
        rows->setOrderId(i, serials.at(i));
        rows->setOrderMoney(i, QStringLiteral("1%1.5").arg(i));
    }
    rows->IsCollect(1);
    const qint64 before = lastOrderId(m_session->sandbox);
    rows->sendOrderClick();
    QVERIFY(!rows->sendEnabled());
    rows->sendOrderClick(); // refused while the batch is under way
    QVERIFY(waitUntil([rows] { return rows->sendEnabled(); }));
    QVERIFY(toasts().contains(QStringLiteral("发单成功")));

    const QList<StoredOrder> stored = ordersAfter(m_session->sandbox, before);
    QCOMPARE(stored.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(stored.at(i).serial, serials.at(i));
        QCOMPARE(stored.at(i).platform, platform);
        QCOMPARE(stored.at(i).collect, i == 1 ? QStringLiteral("1") : QStringLiteral("2"));
    }
    // The rows stay, emptied, every toggle back to 2; today's count follows.
    QCOMPARE(rows->rows()->count(), 3);
    for (const SendOrderCell &cell : rows->rows()->rows()) {
        QVERIFY(cell.orderId.isEmpty() && cell.orderMoney.isEmpty());
        QCOMPARE(cell.isDai, 2);
    }
    QVERIFY(waitUntil([page, countBefore] { return page->orderCount().toInt() == countBefore + 3; }));

    // Deleting every row hides "发单"; the bar button brings one back.
    for (int i = 2; i >= 0; --i)
        rows->deleteRow(i);
    QVERIFY(!rows->sendShown());
    QVERIFY(!rows->sendBtn()->isVisible());
    page->addInput();
    QVERIFY(rows->sendShown());
}

void TestSendOrder::chosenPlatformStaysChosen_data()
{
    QTest::addColumn<QString>("meanwhile"); // the shop's platforms change while the order list is on show
    QTest::addColumn<bool>("kept");         // the second platform still chosen, or else the first
    QTest::newRow("the same platforms") << "" << true;
    QTest::newRow("the chosen one moved to the front") << "moved" << true;
    QTest::newRow("the chosen one unbound") << "unbound" << false;
}

// The shop chooses the second platform in the tab's view and types a row; a look at the order list
// and back asks for the shop and its platforms again: the choice stays while the shop still has that
// platform, wherever it now stands, and "发单" sends the row under it; only a platform that has gone
// gives way to the first.
void TestSendOrder::chosenPlatformStaysChosen()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, kept);
    KmrSendOrderPage *page = showSendTab();
    QVERIFY(page);
    SelectPlatView *strip = page->platView();
    QVERIFY(waitUntil([strip] { return strip->titles().size() == 2; }));
    const QString first = strip->platformArray().at(0).platform_id.text();
    const QString second = strip->platformArray().at(1).platform_id.text();
    ScreenWindow shown(page);
    QVERIFY2(shown.isReady(), qPrintable(shown.errorString()));

    QQuickItem *tab = nullptr;
    QVERIFY(waitUntil([&] { return (tab = shown.item(QStringLiteral("platform1"))); }));
    shown.tap(tab);
    QCOMPARE(strip->lineTag(), 1);
    const QList<std::pair<QString, QString>> typed = {{QStringLiteral("orderId"), QStringLiteral("KD-2001")},
                                                      {QStringLiteral("orderMoney"), QStringLiteral("18.5")}};
    for (const auto &[field, text] : typed) {
        QQuickItem *input = shown.item(field);
        QVERIFY(input);
        shown.tap(input);
        QVERIFY(input->hasActiveFocus());
        for (const QChar key : text)
            QTest::keyClick(shown.window(), key.toLatin1());
    }
    QCOMPARE(page->listView()->rows()->rows().first().orderId, QStringLiteral("KD-2001"));

    Navigator *nav = m_session->env.app()->window();
    nav->selectTab(1);
    if (meanwhile == QLatin1String("moved")) {
        m_session->sandbox.service().db().query(
            QStringLiteral("UPDATE shop_platforms SET position = CASE platform_id WHEN ? THEN 0 ELSE 1 END"
                           " WHERE shop_id = ?"),
            {second, DemoData::DemoShopId});
    } else if (meanwhile == QLatin1String("unbound")) {
        m_session->sandbox.service().db().query(
            QStringLiteral("DELETE FROM shop_platforms WHERE shop_id = ? AND platform_id = ?"),
            {DemoData::DemoShopId, second});
    }
    QSignalSpy rebuilt(strip, &SelectPlatView::platformsChanged);
    nav->selectTab(0);
    QCOMPARE(nav->topScreen(), page);
    QVERIFY(waitUntil([&rebuilt] { return rebuilt.size() > 0; }));
    // The strip shows the platform chosen, and the tab holds it.
    const QString expected = kept ? second : first;
    QCOMPARE(strip->platformArray().at(strip->lineTag()).platform_id.text(), expected);
    QCOMPARE(page->whichPlat().text(), expected);
    QCOMPARE(page->listView()->rows()->rows().first().orderId, QStringLiteral("KD-2001"));

    const qint64 before = lastOrderId(m_session->sandbox);
    QQuickItem *send = shown.item(QStringLiteral("sendBtn"));
    QVERIFY(send);
    shown.tap(send);
    QVERIFY(waitUntil([] { return toasts().contains(QStringLiteral("发单成功")); }));
    const QList<StoredOrder> stored = ordersAfter(m_session->sandbox, before);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().serial, QStringLiteral("KD-2001"));
    QCOMPARE(stored.first().platform, expected);
    QVERIFY2(shown.warnings.isEmpty(), qPrintable(shown.warnings.join(QLatin1Char('\n'))));
}

void TestSendOrder::refusedBatchKeepsItsRows()
{
    KmrSendOrderPage *page = showSendTab();
    QVERIFY(page);
    SendOrderView *rows = page->listView();
    rows->setOrderId(0, QStringLiteral("MT-9"));
    rows->setOrderMoney(0, QStringLiteral("8"));
    rows->IsCollect(0);
    const qint64 before = lastOrderId(m_session->sandbox);

    // The service answers false: nothing taken, the rows kept as typed, "发单" live again.
    m_session->sim(QStringLiteral("/sim/fail"), {{"method", "order.add_list"}, {"data_false", true}});
    rows->sendOrderClick();
    QVERIFY(waitUntil([] { return toasts().contains(QStringLiteral("发单失败")); }));
    QVERIFY(rows->sendEnabled());
    QCOMPARE(rows->rows()->rows().first().orderId, QStringLiteral("MT-9"));
    QCOMPARE(rows->rows()->rows().first().isDai, 1);
    QVERIFY(!page->HUD());

    // A failure says so and keeps them too.
    m_session->sim(QStringLiteral("/sim/fail"),
                   {{"method", "order.add_list"}, {"errcode", 50001}, {"message", "系统繁忙"}});
    rows->sendOrderClick();
    QVERIFY(waitUntil([] { return toasts().contains(QStringLiteral("系统繁忙")); }));
    QVERIFY(rows->sendEnabled());
    QCOMPARE(rows->rows()->rows().first().orderMoney, QStringLiteral("8"));
    QCOMPARE(ordersAfter(m_session->sandbox, before).size(), 0);
}

// Two counts on their way, answering out of order: the older one, coming last, changes nothing.
void TestSendOrder::olderCountChangesNothing()
{
    // The count the tab asks for when it loads is kept back.
    m_session->sim(QStringLiteral("/sim/hold"), {{"method", "stats.shop"}, {"count", 1}});
    KmrSendOrderPage *page = showSendTab();
    QVERIFY(page);
    QVERIFY(waitUntil([this] { return m_session->sandbox.heldCount() == 1; }));

    // A batch goes out; the count asked for after it answers at once.
    SendOrderView *rows = page->listView();
    page->addInput();
    rows->setOrderId(0, QStringLiteral("MT-71"));
    rows->setOrderMoney(0, QStringLiteral("12"));
    rows->setOrderId(1, QStringLiteral("MT-72"));
    rows->setOrderMoney(1, QStringLiteral("13"));
    rows->sendOrderClick();
    QVERIFY2(waitUntil([] { return toasts().contains(QStringLiteral("发单成功")); }),
             qPrintable(toasts().join(QLatin1Char(','))));
    QVERIFY(waitUntil([page] { return page->orderCount() != QStringLiteral("0"); }));
    const QString newer = page->orderCount();

    // The held count, from before the batch, answers last.
    m_session->sim(QStringLiteral("/sim/release"), {{"method", "stats.shop"}});
    QVERIFY(waitUntil([] { return QvOperation::runningCount() == 0; }));
    QCOMPARE(page->orderCount(), newer);
}

void TestSendOrder::formChecks_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("toast");
    QTest::newRow("no phone") << ""
                              << "12"
                              << "科技园"
                              << "请输入手机号码";
    QTest::newRow("no amount") << "13800001111"
                               << ""
                               << "科技园"
                               << "请输入订单金额";
    QTest::newRow("no address") << "13800001111"
                                << "12"
                                << ""
                                << "请输入地址";
    // Texts are not trimmed: a blank address passes the checks.
    QTest::newRow("blank address") << "13800001111"
                                   << "12"
                                   << " "
                                   << "";
}

void TestSendOrder::formChecks()
{
    QFETCH(QString, phone);
    QFETCH(QString, money);
    QFETCH(QString, address);
    QFETCH(QString, toast);
    KmrSendOrderPage *page = showSendTab();
    QVERIFY(page);
    OffLineView *form = page->offLineView();
    form->setPhone(phone);
    form->setMoney(money);
    form->setAddressText(address);
    ToastService::instance()->clearHistory();
    form->butClickOFF();
    if (toast.isEmpty()) {
        QVERIFY(form->busy());
        QVERIFY(waitUntil([form] { return !form->busy(); }));
    } else {
        QCOMPARE(toasts(), QStringList{toast});
        QVERIFY(!form->busy());
    }
}

void TestSendOrder::offLineOrderIsGeocoded_data()
{
    QTest::addColumn<bool>("byCity");
    QTest::newRow("city known") << true;
    QTest::newRow("city from the position") << false;
}

void TestSendOrder::offLineOrderIsGeocoded()
{
    QFETCH(bool, byCity);
    AppDelegate *app = m_session->env.app();
    KmrSendOrderPage *page = showSendTab();
    QVERIFY(page);
    page->switchPlat();
    QVERIFY(page->switchPage());
    QCOMPARE(page->title(), QStringLiteral("线下发单"));
    QVERIFY(!page->navigationRight());
    if (byCity) {
        app->setCity(QStringLiteral("深圳市"));
    } else {
        app->setCity(std::nullopt);
        app->setLan(QStringLiteral("22.540503"));
        app->setLon(QStringLiteral("113.934528"));
    }

    OffLineView *form = page->offLineView();
    form->setPhone(QStringLiteral("0755888"));
    form->setMoney(QStringLiteral("23.5"));
    form->setAddressText(QStringLiteral("深圳市南山区高新南一道6号"));
    form->setMark(QStringLiteral("放门口"));
    form->daiClick();
    const qint64 before = lastOrderId(m_session->sandbox);
    // Three taps, and the done key of the remark: one order.
    form->butClickOFF();
    QVERIFY(form->busy());
    QVERIFY(!form->faBtn()->isEnabled());
    form->butClickOFF();
    form->textFieldShouldReturn(QStringLiteral("mark"));
    // A new address typed meanwhile does not go with this order's coordinates.
    form->setAddressText(QStringLiteral("深圳市福田区福华三路88号"));
    form->butClickOFF();
    QVERIFY(waitUntil([form] { return !form->busy(); }));
    QVERIFY(toasts().contains(QStringLiteral("发单成功")));

    const QList<StoredOrder> stored = ordersAfter(m_session->sandbox, before);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().phone, QStringLiteral("0755888"));
    QCOMPARE(stored.first().address, QStringLiteral("深圳市南山区高新南一道6号"));
    QCOMPARE(stored.first().collect, QStringLiteral("1"));
    QCOMPARE(stored.first().platform, QStringLiteral("5"));
    // Coordinates inside the demo city.
    QVERIFY2(stored.first().latitude.toDouble() > 22 && stored.first().latitude.toDouble() < 23,
             qPrintable(stored.first().latitude));
    QVERIFY(stored.first().longitude.toDouble() > 113 && stored.first().longitude.toDouble() < 115);
    QCOMPARE(app->city().value_or(QString()), QStringLiteral("深圳市"));
    // The form is emptied, the toggle back to 2; leaving a field sends nothing.
    QVERIFY(form->phone().isEmpty() && form->address().isEmpty() && form->mark().isEmpty());
    QCOMPARE(form->dianTag(), 2);
    QCOMPARE(form->courierText(), OffLineView::DefaultCourierText);

    // Without a city or a position the order goes at once with coordinates "0".
    app->setCity(std::nullopt);
    app->setLan(std::nullopt);
    form->setPhone(QStringLiteral("0755999"));
    form->setMoney(QStringLiteral("5"));
    form->setAddressText(QStringLiteral("某处"));
    form->butClickOFF();
    QVERIFY(waitUntil([form] { return !form->busy(); }));
    const QList<StoredOrder> more = ordersAfter(m_session->sandbox, before);
    QCOMPARE(more.size(), 2);
    QCOMPARE(more.last().latitude, QStringLiteral("0"));
    QCOMPARE(more.last().longitude, QStringLiteral("0"));
}

// The courier line opens the courier list on the tab; the courier tapped there goes with the order,
// and going back without a tap keeps it.
void TestSendOrder::chosenCourierGoesWithTheOrder()
{
    AppDelegate *app = m_session->env.app();
    app->setCity(QStringLiteral("深圳市"));
    KmrSendOrderPage *page = showSendTab();
    QVERIFY(page);
    page->switchPlat();
    OffLineView *form = page->offLineView();
    Navigator *nav = app->window();

    form->selectCouriers();
    auto *list = qobject_cast<KmrSwitchCouriersPage *>(nav->topScreen());
    QVERIFY(list);
    QVERIFY(waitUntil([list] { return list->couriers()->rowCount() > 0; }));
    QCOMPARE(list->markedRow(), -1);
    list->didSelectRow(0);
    const NameIndex chosen = list->courier();
    list->backXx();
    QVERIFY(waitUntil([nav, page] { return nav->topScreen() == page; }));
    QCOMPARE(form->courierText(), chosen.lastName.text() + QStringLiteral("为您配送"));

    // Opened again, the list marks that courier; back without a tap keeps it.
    form->selectCouriers();
    list = qobject_cast<KmrSwitchCouriersPage *>(nav->topScreen());
    QVERIFY(list);
    QVERIFY(waitUntil([list] { return list->couriers()->rowCount() > 0; }));
    QCOMPARE(list->courier().firstName.text(), chosen.firstName.text());
    QVERIFY(list->markedRow() >= 0);
    list->backXx();
    QVERIFY(waitUntil([nav, page] { return nav->topScreen() == page; }));

    form->setPhone(QStringLiteral("0755777"));
    form->setMoney(QStringLiteral("12"));
    form->setAddressText(QStringLiteral("深圳市南山区高新南一道6号"));
    const qint64 before = lastOrderId(m_session->sandbox);
    form->butClickOFF();
    QVERIFY(waitUntil([form] { return !form->busy(); }));
    QVERIFY(toasts().contains(QStringLiteral("发单成功")));
    QSqlQuery q = m_session->sandbox.service().db().query(
        QStringLiteral("SELECT courier_id FROM orders WHERE shop_id = ? AND id > ?"),
        {DemoData::DemoShopId, before});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), chosen.firstName.text());
}

void TestSendOrder::addressLookUp()
{
    KmrSendOrderPage *page = showSendTab();
    QVERIFY(page);
    OffLineView *form = page->offLineView();

    // The demo receiver has two addresses: the picker, the first chosen; "取消" leaves the field.
    form->setPhone(QStringLiteral("1361234567"));
    QTest::qWait(100);
    QVERIFY(!form->picker());
    form->setPhone(QStringLiteral("13612345678"));
    QVERIFY(waitUntil([form] { return form->picker() != nullptr; }));
    QCOMPARE(form->picker()->array().size(), 2);
    QCOMPARE(form->picker()->row(), 0);
    form->picker()->closePage(1);
    QVERIFY(!form->picker());
    QVERIFY(form->address().isEmpty());

    // Again; the second row and "确定".
    form->setPhone(QStringLiteral("1361234567"));
    form->setPhone(QStringLiteral("13612345678"));
    QVERIFY(waitUntil([form] { return form->picker() != nullptr; }));
    const QString second = form->picker()->array().at(1);
    form->picker()->chooseRow(1);
    form->picker()->closePage(2);
    QCOMPARE(form->address(), second);

    // A late answer finds the address edited: it is not applied, and opens no picker.
    form->setAddressText(QString());
    m_session->sim(QStringLiteral("/sim/delay"), {{"method", "order.get_address"}, {"delay_ms", 300}});
    form->setPhone(QStringLiteral("1361234567"));
    form->setPhone(QStringLiteral("13612345678"));
    form->setAddressText(QStringLiteral("手写的地址"));
    QTest::qWait(600);
    QVERIFY(!form->picker());
    QCOMPARE(form->address(), QStringLiteral("手写的地址"));

    // A picker left open for a phone that has changed hands over nothing.
    form->setAddressText(QString());
    form->setPhone(QStringLiteral("1361234567"));
    form->setPhone(QStringLiteral("13612345678"));
    QVERIFY(waitUntil([form] { return form->picker() != nullptr; }));
    AddressAlertPage *picker = form->picker();
    form->setPhone(QStringLiteral("1361234567"));
    picker->closePage(2);
    QVERIFY(form->address().isEmpty());
}

void TestSendOrder::cityShopHasOnlyTheForm()
{
    m_session->signIn(DemoData::SecondShopId);
    KmrSendOrderPage *page = showSendTab();
    QVERIFY(page);
    QVERIFY(page->switchPage());
    QCOMPARE(page->title(), QStringLiteral("线下发单"));
    QVERIFY(!page->navigationLeft());
    QVERIFY(!page->navigationRight());
    // Every appearance asks for the shop again and stays on the form; no platforms are asked for.
    page->viewWillAppear(false);
    QTest::qWait(300);
    QVERIFY(page->switchPage());
    QVERIFY(page->platView()->titles().isEmpty());
    QVERIFY(!toasts().contains(QStringLiteral("请先绑定平台，再发单")));
}

void TestSendOrder::doneBarOverEveryScreenOfTheHome_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("pushed");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<bool>("barShown");
    QTest::newRow("send tab") << 0 << false << qreal(216) << true;
    QTest::newRow("screen pushed on the send tab") << 0 << true << qreal(216) << true;
    QTest::newRow("order-list tab") << 1 << false << qreal(216) << true;
    QTest::newRow("settings tab") << 2 << false << qreal(216) << true;
    QTest::newRow("screen pushed on the settings tab") << 2 << true << qreal(216) << true;
    QTest::newRow("taller keyboard") << 2 << true << qreal(260) << false;
    QTest::newRow("lower keyboard") << 1 << false << qreal(180) << false;
    QTest::newRow("send tab, taller keyboard") << 0 << false << qreal(291) << false;
}

// The bar that the send tab keeps is the home's, whichever screen of whichever tab is on top; it
// comes a moment after a 216-point keyboard and for no other height.
void TestSendOrder::doneBarOverEveryScreenOfTheHome()
{
    QFETCH(int, tab);
    QFETCH(bool, pushed);
    QFETCH(qreal, height);
    QFETCH(bool, barShown);
    KmrSendOrderPage *page = showSendTab();
    QVERIFY(page);
    Navigator *nav = m_session->env.app()->window();
    KeyboardBar *bar = page->keyboardBar();
    QVERIFY(bar);
    QCOMPARE(nav->home()->keyboardBar(), bar);
    nav->selectTab(tab);
    if (pushed) {
        auto *screen = new KmrBaseController;
        screen->setHidesBottomBarWhenPushed(true);
        QVERIFY(nav->pushOnTab(tab, screen, false));
        QCOMPARE(nav->topScreen(), screen);
    }
    QCOMPARE(nav->topScreen() == page, tab == 0 && !pushed);

    m_keyboard->show(height);
    QVERIFY(!bar->isShown());
    if (barShown) {
        QVERIFY(waitUntil([bar] { return bar->isShown(); }));
    } else {
        QTest::qWait(KeyboardBar::BarDelayMs + 200);
        QVERIFY(!bar->isShown());
    }
    // The keyboard going takes the bar with it at once.
    m_keyboard->dismiss();
    QVERIFY(!bar->isShown());
}

void TestSendOrder::doneBarLooksAtTheKeyboardAgain()
{
    KmrSendOrderPage *page = showSendTab();
    QVERIFY(page);
    Navigator *nav = m_session->env.app()->window();
    nav->selectTab(2);
    KeyboardBar *bar = page->keyboardBar();
    QVERIFY(bar);

    // A keyboard gone before the moment is up leaves no bar behind.
    m_keyboard->show(216);
    m_keyboard->dismiss();
    QTest::qWait(KeyboardBar::BarDelayMs + 200);
    QVERIFY(!bar->isShown());
    // One that grew meanwhile gets none either.
    m_keyboard->show(216);
    m_keyboard->show(260);
    QTest::qWait(KeyboardBar::BarDelayMs + 200);
    QVERIFY(!bar->isShown());
    // Back to 216: the bar; a change of height takes it down a moment later.
    m_keyboard->show(216);
    QVERIFY(waitUntil([bar] { return bar->isShown(); }));
    m_keyboard->show(252);
    QVERIFY(waitUntil([bar] { return !bar->isShown(); }));
    // "完成" hides the keyboard, and the bar goes with it.
    m_keyboard->show(216);
    QVERIFY(waitUntil([bar] { return bar->isShown(); }));
    bar->finishAction();
    QVERIFY(!bar->isShown());
    QCOMPARE(m_keyboard->hideCount(), 1);
    QVERIFY(!m_keyboard->isVisible());
}

// Before the sign-in there is no home and so no bar; the tab of a home that has gone (a sign-out)
// takes its bar down at once and follows the keyboard no more.
void TestSendOrder::noDoneBarOutsideTheHome()
{
    AppDelegate *app = m_session->env.app();
    Navigator *nav = app->window();
    app->showLoginPage();
    QCOMPARE(nav->rootKind(), Navigator::RootKind::SignIn);
    m_keyboard->show(216);
    QTest::qWait(KeyboardBar::BarDelayMs + 200);
    QVERIFY(!nav->home());
    m_keyboard->dismiss();

    KmrSendOrderPage *page = showSendTab();
    QVERIFY(page);
    QPointer<KeyboardBar> bar = page->keyboardBar();
    m_keyboard->show(216);
    QVERIFY(waitUntil([bar] { return bar && bar->isShown(); }));

    app->showLoginPage();
    QVERIFY(!bar.isNull());
    QVERIFY(!bar->isShown());
    m_keyboard->dismiss();
    m_keyboard->show(216);
    QTest::qWait(KeyboardBar::BarDelayMs + 200);
    QVERIFY(bar.isNull() || !bar->isShown());
    QVERIFY(!nav->home());
}

// After a memory warning the tab's position source is stopped and gone: no fix reaches the shared
// position from it, and appearing again makes no new one.
void TestSendOrder::memoryWarningLetsThePositionGo()
{
    FakeMapManager map;
    Platform platform = m_session->env.app()->platform();
    platform.map = &map;
    m_session->env.app()->setPlatform(platform);
    AppDelegate *app = m_session->env.app();
    app->setLan(std::nullopt);
    app->setLon(std::nullopt);

    KmrSendOrderPage *page = showSendTab();
    QVERIFY(page);
    QCOMPARE(map.locationServices().size(), 1);
    QPointer<FakeLocationService> source = map.lastLocationService();
    QVERIFY(source && source->isRunning());
    source->deliverFix(22.5, 113.9);
    QCOMPARE(app->lan().value_or(QString()), QStringLiteral("22.500000"));

    m_system->raiseMemoryWarning();
    QVERIFY(!page->locationService());
    QVERIFY(source && !source->isRunning());
    QCOMPARE(source->stopCount(), 1);
    source->deliverFix(23.5, 114.9);
    QCOMPARE(app->lan().value_or(QString()), QStringLiteral("22.500000"));
    AppTestEnv::flushDeletions();
    QVERIFY(source.isNull());

    // The tab comes on show again (and the warning again): nothing new is made or started.
    Navigator *nav = app->window();
    nav->selectTab(1);
    auto *orders = qobject_cast<KmrListOrderPage *>(nav->topScreen());
    QVERIFY(orders);
    QVERIFY(waitUntil([orders] { return !orders->listView()->leftData()->isRefreshing(); }));
    // The platforms asked for again on the appearance report the strip's choice: the requests have
    // ended.
    page->whichOnePlat(JsonValue(QStringLiteral("none")));
    nav->selectTab(0);
    QCOMPARE(nav->topScreen(), page);
    QVERIFY(waitUntil([page] { return page->whichPlat().text() != QLatin1String("none"); }));
    m_system->raiseMemoryWarning();
    QCOMPARE(map.locationServices().size(), 1);
    QVERIFY(!page->locationService());
    QCOMPARE(app->lan().value_or(QString()), QStringLiteral("22.500000"));
}

QTEST_MAIN(TestSendOrder)
#include "tst_sendorder.moc"
