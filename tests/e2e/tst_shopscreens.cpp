// A shop's day through the screens: the application frame with every screen library and the client's
// own desktop platform, configured by a settings file as an install is, the sandbox service in-process
// on loopback as the service and as the far ends of the map vendor and the wallet, and each step taken
// by the screens' own actions as a tap would take it, from the launch and the sign-in screen through
// the tabs and the screens they open to signing out.

#include "aboutuscontroller.h"
#include "addorderpage.h"
#include "amounttext.h"
#include "apptestenv.h"
#include "bindplatformcontroller.h"
#include "cancelordercontroller.h"
#include "demodata.h"
#include "feedbackcontroller.h"
#include "homepage.h"
#include "kmrlistorderpage.h"
#include "kmrsendorderpage.h"
#include "kmrsettingpage.h"
#include "kmrswitchcourierspage.h"
#include "loginpage.h"
#include "messagealertutil.h"
#include "messagecentercontroller.h"
#include "messagedetailcontroller.h"
#include "modifypasswordcontroller.h"
#include "myaccountcontroller.h"
#include "nsutil.h"
#include "offlineview.h"
#include "orderinfopage.h"
#include "orderlistview.h"
#include "ordersearchcontroller.h"
#include "pagedlist.h"
#include "platform.h"
#include "pushchannel.h"
#include "pushkit.h"
#include "rechargepage.h"
#include "rechargesuccesscontroller.h"
#include "recordlistmodel.h"
#include "registerfouthpage.h"
#include "registerpage.h"
#include "registersendpage.h"
#include "registerthiredpage.h"
#include "sandboxserver.h"
#include "sandboxservice.h"
#include "sandboxtesting.h"
#include "searchresultcontroller.h"
#include "sendorderview.h"
#include "shopcentre.h"
#include "shoptypepage.h"
#include "shoporders.h"
#include "toastservice.h"
#include "vxpageviewcontroller.h"
#include "walletkit.h"
#include "captchapicture.h"
#include "withdrawcashpage.h"
#include "withdrawcashsuccesspage.h"

#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestShopScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aShopsDay();

private:
    template <class Screen> Screen *top() const
    {
        return qobject_cast<Screen *>(m_env->window()->topScreen());
    }
    template <class Screen> Screen *waitForTop() const
    {
        waitUntil([this] { return top<Screen>() != nullptr; });
        return top<Screen>();
    }
    // Signs in through the sign-in screen's fields and button; whether the home came.
    bool signInThroughTheScreen(const QString &password, const QString &phone = SandboxService::DemoPhone);
    // The settings tab's tap on a row or shortcut; the screen it pushed.
    template <class Screen> Screen *openFromSettings(int tag);
    // Whether the toast came, among those shown since the given count of toasts.
    bool toasted(const QString &text, qsizetype since = 0) const
    {
        return waitUntil(
            [text, since] { return ToastService::instance()->texts().mid(since).contains(text); });
    }
    static qsizetype toastCount() { return ToastService::instance()->texts().size(); }
    static QString toastLines() { return ToastService::instance()->texts().join(QLatin1Char('|')); }
    // The demo shop's withdrawable balance in the sandbox, in cents.
    qint64 validBalanceCents() const;
    // How many calls of the service method the sandbox answered so far.
    int calls(const QString &method) const;
    // Moves a waiting order of the shop on by one state (its notice is pushed); whether it moved.
    bool moveAnOrder(qint64 shopId) const;
    // Whether the shop's notices reach this client: its push channel is open at the sandbox under the
    // registration id the service holds for the shop.
    bool noticesReach(qint64 shopId) const;

    Config m_saved;
    QStringList m_log;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SandboxServer> m_sandbox;
    std::unique_ptr<AppTestEnv> m_env;
    std::unique_ptr<QObject> m_platform;
    std::unique_ptr<ReturnAddressHandler> m_returnAddresses;
};

void TestShopScreens::initTestCase()
{
    shopOrdersInit();
    shopCentreInit();
    m_saved = Config::current();
}

void TestShopScreens::init()
{
    m_sandbox = std::make_unique<SandboxServer>(testOptions(&m_log));
    QVERIFY2(m_sandbox->start(0) != 0, qPrintable(m_sandbox->errorText()));

    // The client's settings file for this sandbox: the service, the map vendor's geocoder and the
    // wallet's far end on it, the wallet approving payments with the key it shares with that far end,
    // the device at the fixed position.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString path = m_dir->filePath(QStringLiteral("shop.conf"));
    {
        const QUrl service = m_sandbox->endpoint();
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("service/endpoint"), service.toString());
        settings.setValue(QStringLiteral("map/geocoder_url"),
                          service.resolved(QUrl(Config::defaults().geocoderUrl.path())).toString());
        settings.setValue(QStringLiteral("map/system_position"), QStringLiteral("false"));
        settings.setValue(QStringLiteral("wallet/mode"), QStringLiteral("approve"));
        settings.setValue(QStringLiteral("wallet/gateway_url"),
                          service.resolved(QUrl(SandboxServer::WalletPayPath)).toString());
        settings.setValue(QStringLiteral("wallet/key_file"), m_sandbox->service().options().walletKeyFile);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }

    // Wired as the client's main does it.
    const QStringList arguments = {QStringLiteral("shop-client"), QStringLiteral("--config"), path};
    Config::loadFromArguments(arguments);
    QCOMPARE(Config::current().endpoint, m_sandbox->endpoint());
    m_env = std::make_unique<AppTestEnv>();
    m_platform = std::make_unique<QObject>();
    AppDelegate *app = m_env->app();
    app->setPlatform(
        Platform::desktop(Config::current(), PlatformOptions::fromArguments(arguments), m_platform.get()));
    m_returnAddresses = std::make_unique<ReturnAddressHandler>([app](const QUrl &url) { app->openUrl(url); });
}

void TestShopScreens::cleanup()
{
    // Requests still on their way end before the frame goes.
    QTest::qWait(200);
    m_returnAddresses.reset();
    m_env.reset();
    m_platform.reset();
    m_sandbox.reset();
    m_dir.reset();
    Config::setCurrent(m_saved);
}

int TestShopScreens::calls(const QString &method) const
{
    int n = 0;
    const JsonValue state = simCall(*m_sandbox, QStringLiteral("/sim/state"));
    for (const JsonValue &call : state["calls"].toArray())
        n += call["method"].toString() == method ? 1 : 0;
    return n;
}

bool TestShopScreens::moveAnOrder(qint64 shopId) const
{
    const qint64 order =
        m_sandbox->service()
            .db()
            .scalar(QStringLiteral("SELECT id FROM orders WHERE shop_id = ? AND order_status IN ('10', '20', '30')"
                                   " ORDER BY id LIMIT 1"),
                    {shopId})
            .toLongLong();
    return order > 0 && simCall(*m_sandbox, QStringLiteral("/sim/advance_order"), JsonObject{{"order_id", order}})
                            .toObject()
                            .contains(u"order_status");
}

bool TestShopScreens::noticesReach(qint64 shopId) const
{
    const PushKit *push = m_env->app()->platform().push;
    return waitUntil([this, push, shopId] {
        const std::optional<QString> id = push->registrationId();
        return id && m_sandbox->pushChannel().connectionCount() == 1 &&
               m_sandbox->service()
                       .db()
                       .scalar(QStringLiteral("SELECT token FROM push_tokens WHERE shop_id = ?"), {shopId})
                       .toString() == *id;
    });
}

qint64 TestShopScreens::validBalanceCents() const
{
    QSqlQuery q = m_sandbox->service().db().query(
        QStringLiteral("SELECT valid_balance FROM shops WHERE id = ?"), {DemoData::DemoShopId});
    return q.next() ? q.value(0).toLongLong() : -1;
}

bool TestShopScreens::signInThroughTheScreen(const QString &password, const QString &phone)
{
    Navigator *nav = m_env->window();
    auto *page = top<LoginPage>();
    if (!page)
        return false;
    if (page->property("introVisible").toBool())
        QMetaObject::invokeMethod(page, "dismissIntro");
    page->setTextName(phone);
    page->setTextPwd(password);
    page->loginClick();
    return waitUntil([nav] { return nav->rootKind() == Navigator::RootKind::Home; });
}

template <class Screen> Screen *TestShopScreens::openFromSettings(int tag)
{
    Navigator *nav = m_env->window();
    nav->tabTapped(2);
    auto *settings = qobject_cast<KmrSettingPage *>(nav->stack(2).value(0));
    if (!settings || nav->topScreen() != settings)
        return nullptr;
    settings->click(tag);
    return waitForTop<Screen>();
}

void TestShopScreens::aShopsDay()
{
    const QString password = testOptions().demoPassword;
    Navigator *nav = m_env->window();

    // The launch: no session is stored, so the sign-in screen; then the sign-in.
    AppDelegate *app = m_env->app();
    app->applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(app->didFinishLaunching({}));
    QVERIFY(top<LoginPage>());
    QVERIFY(signInThroughTheScreen(password));
    QVERIFY(!NSUtil::shop_Session().isEmpty());
    QCOMPARE(nav->stackCount(), 3);

    // The send tab: one batch row sent for the first platform.
    auto *send = qobject_cast<KmrSendOrderPage *>(nav->topScreen());
    QVERIFY(send);
    QVERIFY(waitUntil([send] { return send->modesBuilt(); }));
    // The header band counts today's orders, the demo shop's among them.
    QVERIFY(waitUntil([send] { return send->orderCount().toInt() > 0; }));
    const int todaysOrders = send->orderCount().toInt();
    SendOrderView *rows = send->listView();
    rows->setOrderId(0, QStringLiteral("E2E-0001"));
    rows->setOrderMoney(0, QStringLiteral("18.5"));
    rows->sendOrderClick();
    QVERIFY(toasted(QStringLiteral("发单成功")));
    QVERIFY(waitUntil([send, todaysOrders] { return send->orderCount().toInt() == todaysOrders + 1; }));

    // The off-line form: the receiver's phone, the amount, the address and a remark, and a courier
    // picked from the list that the courier line opens. The order goes with that courier and with the
    // address's position, which the map kit finds in the city of the device's position.
    QVERIFY(waitUntil([app] { return app->lan() && app->lon(); }));
    send->navigationLeft()->click();
    QVERIFY(send->switchPage());
    QCOMPARE(send->title(), QStringLiteral("线下发单"));
    OffLineView *form = send->offLineView();
    form->setPhone(QStringLiteral("13900002222"));
    form->setMoney(QStringLiteral("26.8"));
    form->setAddressText(QStringLiteral("南山区南海大道3688号"));
    form->setMark(QStringLiteral("放前台"));
    form->selectCouriers();
    auto *couriers = waitForTop<KmrSwitchCouriersPage>();
    QVERIFY(couriers);
    QVERIFY(waitUntil([couriers] { return couriers->couriers()->rowCount() > 1; }));
    QCOMPARE(couriers->markedRow(), -1);
    couriers->didSelectRow(1);
    const NameIndex courier = couriers->courier();
    QVERIFY(!courier.firstName.text().isEmpty());
    couriers->navigationLeft()->click();
    QVERIFY(waitUntil([nav, send] { return nav->topScreen() == send; }));
    QVERIFY(send->switchPage());
    QCOMPARE(form->courierText(), courier.lastName.text() + QStringLiteral("为您配送"));
    QCOMPARE(form->address(), QStringLiteral("南山区南海大道3688号"));
    const qsizetype toasts = toastCount();
    form->faBtn()->click();
    QVERIFY2(toasted(QStringLiteral("发单成功"), toasts), qPrintable(toastLines()));
    QVERIFY(form->phone().isEmpty() && form->address().isEmpty() && form->mark().isEmpty());
    QVERIFY(waitUntil([send, todaysOrders] { return send->orderCount().toInt() == todaysOrders + 2; }));
    QSqlQuery sent = m_sandbox->service().db().query(
        QStringLiteral("SELECT id, receive_phone, address, remark, actual_amount, courier_id, order_status,"
                       " latitude, longitude FROM orders WHERE shop_id = ? ORDER BY id DESC LIMIT 1"),
        {DemoData::DemoShopId});
    QVERIFY(sent.next());
    const QString offLineId = sent.value(0).toString();
    QCOMPARE(sent.value(1).toString(), QStringLiteral("13900002222"));
    QCOMPARE(sent.value(2).toString(), QStringLiteral("南山区南海大道3688号"));
    QCOMPARE(sent.value(3).toString(), QStringLiteral("放前台"));
    QCOMPARE(sent.value(4).toLongLong(), 2680);
    QCOMPARE(sent.value(5).toString(), courier.firstName.text());
    QCOMPARE(sent.value(6).toString(), QStringLiteral("20"));
    // The sandbox's geocoder knows this street in the demo city.
    QCOMPARE(sent.value(7).toString(), QStringLiteral("22.533200"));
    QCOMPARE(sent.value(8).toString(), QStringLiteral("113.929900"));
    QCOMPARE(app->city().value_or(QString()), QStringLiteral("深圳市"));

    // The order list: the off-line order among the pending ones, its detail with the courier.
    nav->tabTapped(1);
    auto *orders = qobject_cast<KmrListOrderPage *>(nav->topScreen());
    QVERIFY(orders);
    QVERIFY(waitUntil([orders] { return orders->listView() != nullptr; }));
    RecordListModel *pending = orders->listView()->leftData()->model();
    QVERIFY(waitUntil([pending, offLineId] { return pending->indexOf("order_id", offLineId) >= 0; }));
    const int offLineRow = pending->indexOf("order_id", offLineId);
    orders->listView()->rowClick(0, offLineRow, offLineId);
    auto *detail = waitForTop<OrderInfoPage>();
    QVERIFY(detail);
    QVERIFY(waitUntil([detail] { return detail->loaded(); }));
    QCOMPARE(detail->orderInfo().order_id.text(), offLineId);
    QCOMPARE(detail->orderInfo().courier_name.text(), courier.lastName.text());
    QCOMPARE(detail->orderInfo().address.text(), QStringLiteral("南山区南海大道3688号"));
    detail->navigationLeft()->click();
    QVERIFY(waitUntil([nav, orders] { return nav->topScreen() == orders; }));

    // The add-on order: "追加" on the off-line order's row opens the form bound to that order; the
    // new order goes to the same courier, and back on the list both orders are pending.
    orders->listView()->clickBtn(0, offLineRow, offLineId);
    auto *addOn = waitForTop<AddOrderPage>();
    QVERIFY(addOn);
    QCOMPARE(addOn->title(), QStringLiteral("追加订单"));
    OffLineView *addOnForm = addOn->offLineView();
    QCOMPARE(addOnForm->courierText(), courier.lastName.text() + QStringLiteral("为您配送"));
    addOnForm->setPhone(QStringLiteral("13900003333"));
    addOnForm->setMoney(QStringLiteral("9.9"));
    addOnForm->setAddressText(QStringLiteral("南山区南海大道3688号"));
    const qsizetype addOnToasts = toastCount();
    addOnForm->faBtn()->click();
    QVERIFY2(toasted(QStringLiteral("发单成功"), addOnToasts), qPrintable(toastLines()));
    QSqlQuery added = m_sandbox->service().db().query(
        QStringLiteral("SELECT id, receive_phone, courier_id, order_status FROM orders WHERE shop_id = ?"
                       " ORDER BY id DESC LIMIT 1"),
        {DemoData::DemoShopId});
    QVERIFY(added.next());
    const QString addOnId = added.value(0).toString();
    QVERIFY(addOnId != offLineId);
    QCOMPARE(added.value(1).toString(), QStringLiteral("13900003333"));
    QCOMPARE(added.value(2).toString(), courier.firstName.text());
    QCOMPARE(added.value(3).toString(), QStringLiteral("20"));
    addOn->navigationLeft()->click();
    QVERIFY(waitUntil([nav, orders] { return nav->topScreen() == orders; }));
    orders->listView()->setupRefresh();
    QVERIFY(waitUntil([pending, addOnId] { return pending->indexOf("order_id", addOnId) >= 0; }));
    QVERIFY(pending->indexOf("order_id", offLineId) >= 0);

    // Cancel the batch's order from its row, with the first reason.
    QVERIFY(
        waitUntil([pending] { return pending->indexOf("serial_number", QStringLiteral("E2E-0001")) >= 0; }));
    const int batchRow = pending->indexOf("serial_number", QStringLiteral("E2E-0001"));
    const QString orderId = pending->get(batchRow).value(QStringLiteral("order_id")).toString();
    QVERIFY(!orderId.isEmpty());
    orders->listView()->clickCancle(0, batchRow, orderId);
    auto *cancel = waitForTop<CancelOrderController>();
    QVERIFY(cancel);
    cancel->didSelectRow(0);
    cancel->click(1);
    QVERIFY(toasted(QStringLiteral("取消成功")));
    QVERIFY(waitUntil([nav, orders] { return nav->topScreen() == orders; }));
    QVERIFY(waitUntil([pending, orderId] { return pending->indexOf("order_id", orderId) < 0; }));

    // The search with its default criteria finds today's orders.
    orders->searchBtnClick();
    auto *search = waitForTop<OrderSearchController>();
    QVERIFY(search);
    search->click(5);
    auto *results = waitForTop<SearchResultController>();
    QVERIFY(results);
    QVERIFY(waitUntil([results] { return results->results()->model()->rowCount() > 0; }));
    nav->popToRoot(false);
    QVERIFY(waitUntil([nav, orders] { return nav->topScreen() == orders; }));

    // The settings tab with the shop's balance figure.
    nav->tabTapped(2);
    auto *settings = qobject_cast<KmrSettingPage *>(nav->topScreen());
    QVERIFY(settings);
    QVERIFY(waitUntil([settings] { return !settings->balanceText().isEmpty(); }));
    // The header shows the shop stored by the send tab's "shop.get" when the tab was first built.
    QVERIFY(!settings->shopName().isEmpty());

    // The balance screen, and a withdrawal from it that lowers the balance.
    auto *balance = openFromSettings<MyAccountController>(8);
    QVERIFY(balance);
    QVERIFY(waitUntil([balance] { return !balance->balanceText().isEmpty(); }));
    balance->click(1);
    auto *withdraw = waitForTop<WithdrawCashPage>();
    QVERIFY(withdraw);
    withdraw->setAmount(QStringLiteral("1.50"));
    withdraw->submit();
    auto *withdrawn = waitForTop<WithdrawCashSuccessPage>();
    QVERIFY2(withdrawn, qPrintable(toastLines()));
    withdrawn->navigationLeft()->click();
    QVERIFY(waitUntil([nav, balance] { return nav->topScreen() == balance; }));

    // A top-up of a typed amount through the desktop wallet: "pay.add", the wallet pays at the
    // sandbox's wallet end and comes back through the app's return address, "pay.get" confirms the
    // payment, the success page shows the amount, and the balance screen the raised figure.
    const qint64 beforeTopUp = validBalanceCents();
    QVERIFY(beforeTopUp >= 0);
    balance->click(2);
    auto *recharge = waitForTop<RechargePage>();
    QVERIFY(recharge);
    recharge->textstartChange();
    recharge->textChange(QStringLiteral("88.8"));
    recharge->sureBtn()->click();
    QVERIFY(recharge->busy());
    recharge->sureBtn()->click(); // a second tap while the payment runs
    auto *charged = waitForTop<RechargeSuccessController>();
    QVERIFY2(charged, qPrintable(toastLines()));
    QCOMPARE(charged->amountLine(), QStringLiteral("充值金额: 88.8元"));
    QSqlQuery paid = m_sandbox->service().db().query(
        QStringLiteral("SELECT status, amount, payment_id FROM payments WHERE pay_sn = ?"),
        {recharge->pay_sn()});
    QVERIFY(paid.next());
    QCOMPARE(paid.value(0).toString(), QStringLiteral("paid"));
    QCOMPARE(paid.value(1).toLongLong(), 8880);
    QCOMPARE(paid.value(2).toString(), RechargePage::WalletPayment);
    QCOMPARE(calls(QStringLiteral("pay.add")), 1);
    QVERIFY(calls(QStringLiteral("pay.get")) >= 1);
    QCOMPARE(validBalanceCents(), beforeTopUp + 8880);
    // The service's notice of the payment came over the push channel: the alert; "以后再说".
    AlertModel *notice = MessageAlertUtil::sharedManager()->alertView();
    QVERIFY(
        waitUntil([notice] { return notice->isVisible() && notice->message() == u"您已成功充值88.80元"; }));
    QCOMPARE(notice->title(), QStringLiteral("余额变动"));
    notice->clickedButtonAtIndex(0);
    QVERIFY(!notice->isVisible());
    QCOMPARE(nav->topScreen(), charged);
    charged->backBtn()->click();
    QVERIFY(waitUntil([nav, balance] { return nav->topScreen() == balance; }));
    QVERIFY(waitUntil([balance, beforeTopUp] {
        return AmountText::flooredCents(balance->balanceText()) == beforeTopUp + 8880;
    }));
    balance->click(0);
    QVERIFY(waitUntil([nav, settings] { return nav->topScreen() == settings; }));
    QVERIFY(waitUntil([settings, beforeTopUp] {
        return AmountText::flooredCents(settings->balanceText()) == beforeTopUp + 8880;
    }));

    // Platform binding: the shop's platforms come checked.
    auto *binding = openFromSettings<BindPlatformController>(1);
    QVERIFY(binding);
    QVERIFY(waitUntil([binding] { return binding->bindBtn() && binding->bindBtn()->isEnabled(); }));
    binding->navigationLeft()->click();
    QVERIFY(waitUntil([nav, settings] { return nav->topScreen() == settings; }));

    // Statistics.
    auto *statistics = openFromSettings<VxPageViewController>(9);
    QVERIFY(statistics);
    statistics->navigationLeft()->click();
    QVERIFY(waitUntil([nav, settings] { return nav->topScreen() == settings; }));

    // The about page.
    auto *about = openFromSettings<AboutUsController>(6);
    QVERIFY(about);
    about->navigationLeft()->click();
    QVERIFY(waitUntil([nav, settings] { return nav->topScreen() == settings; }));

    // Feedback, stored as typed.
    auto *feedback = openFromSettings<FeedBackController>(2);
    QVERIFY(feedback);
    feedback->textViewDidBeginEditing();
    feedback->textViewDidChange(QStringLiteral("午间高峰希望多派骑手"));
    feedback->click(1);
    QVERIFY(toasted(QStringLiteral("反馈成功")));
    const JsonValue::Array advice = simCall(*m_sandbox, QStringLiteral("/sim/state"))["advice"].toArray();
    QVERIFY(!advice.isEmpty());
    QCOMPARE(advice.last()["content"].toString(), QStringLiteral("午间高峰希望多派骑手"));
    feedback->navigationLeft()->click();
    QVERIFY(waitUntil([nav, settings] { return nav->topScreen() == settings; }));

    // The message centre and one message.
    auto *messages = openFromSettings<MessageCenterController>(10);
    QVERIFY(messages);
    QVERIFY(waitUntil([messages] { return messages->messages()->model()->rowCount() > 0; }));
    const QString title = messages->messages()->model()->get(0).value(QStringLiteral("title")).toString();
    messages->didSelectRow(0);
    auto *message = waitForTop<MessageDetailController>();
    QVERIFY(message);
    QVERIFY(waitUntil([message] { return message->isLoaded(); }));
    QCOMPARE(message->messageTitle(), title);
    message->navigationLeft()->click();
    QVERIFY(waitUntil([nav, messages] { return nav->topScreen() == messages; }));
    messages->navigationLeft()->click();
    QVERIFY(waitUntil([nav, settings] { return nav->topScreen() == settings; }));

    // A password change.
    const QString newPassword = QStringLiteral("Spring-2027");
    auto *change = openFromSettings<ModifyPasswordController>(4);
    QVERIFY(change);
    change->setOldPasswordText(password);
    change->setPasswordText(newPassword);
    change->setConfirmText(newPassword);
    change->click(1);
    QVERIFY(toasted(QStringLiteral("修改密码成功")));
    QVERIFY(waitUntil([nav, settings] { return nav->topScreen() == settings; }));

    // Sign-out: the sign-in screen, the session gone; the new password signs in, the old one no more.
    settings->click(7);
    QVERIFY(settings->logoutAlert()->isVisible());
    settings->logoutAlert()->clickedButtonAtIndex(1);
    QVERIFY(waitUntil([nav] { return nav->rootKind() == Navigator::RootKind::SignIn; }));
    QVERIFY(NSUtil::shop_Session().isEmpty());
    auto *signIn = top<LoginPage>();
    QVERIFY(signIn);
    ToastService::reset();
    signIn->setTextName(SandboxService::DemoPhone);
    signIn->setTextPwd(password);
    signIn->loginClick();
    QVERIFY(waitUntil([] { return !ToastService::instance()->texts().isEmpty(); }));
    QVERIFY(waitUntil([signIn] { return !signIn->HUD(); }));
    QCOMPARE(nav->rootKind(), Navigator::RootKind::SignIn);
    QVERIFY(signInThroughTheScreen(newPassword));

    // Three orders move on while the shop is on the settings tab: the order-list tab counts them.
    QVERIFY(noticesReach(DemoData::DemoShopId));
    nav->tabTapped(2);
    settings = qobject_cast<KmrSettingPage *>(nav->topScreen());
    QVERIFY(settings);
    for (int i = 0; i < 3; ++i)
        QVERIFY(moveAnOrder(DemoData::DemoShopId));
    QVERIFY(waitUntil([app] { return app->badgeNumber() == 3; }));
    QCOMPARE(nav->tabBadge(1), QStringLiteral("3"));

    // Signed out, the shop's notices end: its push channel closes.
    settings->click(7);
    settings->logoutAlert()->clickedButtonAtIndex(1);
    QVERIFY(waitUntil([nav] { return nav->rootKind() == Navigator::RootKind::SignIn; }));
    QVERIFY(waitUntil([this] { return m_sandbox->pushChannel().connectionCount() == 0; }));

    // A new shop registers; while its password is typed the first shop's orders move and a message is
    // written for it. None of it reaches the client, and the steps keep what was typed.
    const QString newPhone = QStringLiteral("13712340002");
    const QString newShopPassword = QStringLiteral("Noodle-2027");
    ViewController *signInRoot = nav->rootScreen();
    top<LoginPage>()->registerClick();
    auto *phoneStep = top<RegisterPage>();
    QVERIFY(phoneStep);
    QVERIFY(waitUntil([phoneStep] { return phoneStep->captcha()->hasImage(); }));
    QString imageCode;
    const JsonValue captchas = simCall(*m_sandbox, QStringLiteral("/sim/state"))["captchas"];
    for (const JsonValue &captcha : captchas.toArray()) {
        if (captcha["captcha_key"].text() == phoneStep->captcha_key())
            imageCode = captcha["code"].text();
    }
    QVERIFY(!imageCode.isEmpty());
    phoneStep->setTextPhone(newPhone);
    phoneStep->setTextYzm(imageCode);
    phoneStep->nextClick();
    auto *codeStep = waitForTop<RegisterSendPage>();
    QVERIFY(codeStep);
    codeStep->setYamText(smsCodeFromLog(m_log, newPhone));
    codeStep->setMimaText(newShopPassword);
    QVERIFY(moveAnOrder(DemoData::DemoShopId));
    simCall(*m_sandbox, QStringLiteral("/sim/message"),
            JsonObject{{"shop_id", DemoData::DemoShopId}, {"title", "系统通知"}, {"content", "今晚停机维护"}});
    QCOMPARE(simCall(*m_sandbox, QStringLiteral("/sim/push_text"),
                     JsonObject{{"shop_id", DemoData::DemoShopId}, {"text", "{\"content\":\"{}\"}"}})["sent"]
                 .text(),
             QStringLiteral("0"));
    QCOMPARE(nav->rootScreen(), signInRoot);
    QCOMPARE(nav->topScreen(), codeStep);
    QCOMPARE(codeStep->mimaText(), newShopPassword);
    QCOMPARE(app->badgeNumber(), qint64(0));
    codeStep->setMimaText2(newShopPassword);
    codeStep->clickNext();
    auto *details = waitForTop<RegisterThiredPage>();
    QVERIFY(details);
    details->selectShopType();
    auto *types = waitForTop<ShopTypePage>();
    QVERIFY(types);
    QVERIFY(waitUntil([types] { return types->types()->count() > 0; }));
    types->didSelectRow(0);
    QVERIFY(waitUntil([nav, details] { return nav->topScreen() == details; }));
    details->setFields(QStringLiteral("新开小馆"), QStringLiteral("赵六"), QStringLiteral("075588886666"),
                       QStringLiteral("南山区科技园2号"), QStringLiteral("40"));
    details->clickNext();
    auto *registered = waitForTop<RegisterFouthPage>();
    QVERIFY2(registered, qPrintable(toastLines()));
    QCOMPARE(nav->rootScreen(), signInRoot);
    registered->backToLogin();

    // The second demo shop signs in: no count of the first shop's, and its own notices reach it.
    QVERIFY(signInThroughTheScreen(password, SandboxService::SecondDemoPhone));
    QCOMPARE(NSUtil::shop_Id(), QString::number(DemoData::SecondShopId));
    QCOMPARE(app->badgeNumber(), qint64(0));
    QCOMPARE(nav->tabBadge(1), QString());
    QVERIFY(noticesReach(DemoData::SecondShopId));
    QVERIFY(moveAnOrder(DemoData::SecondShopId));
    QVERIFY(waitUntil([app] { return app->badgeNumber() == 1; }));
    QCOMPARE(nav->tabBadge(1), QStringLiteral("1"));
}

QTEST_MAIN(TestShopScreens)
#include "tst_shopscreens.moc"
