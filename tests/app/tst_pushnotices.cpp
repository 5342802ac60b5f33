// Pushed notices end to end: the client launched against the sandbox with the desktop push kit,
// which uploads its registration id and keeps the sandbox's push channel open. An order moved on in
// the sandbox reaches the client as a notice: the badge rises on the order-list tab and its red dot
// shows, or the list on show reloads. The kit reconnects after the sandbox restarts, and a message
// it cannot read changes nothing. A session that ends (sign-out, or the service ending it elsewhere)
// takes the shop's notices with it, and the next shop on the device hears only its own.

#include "apptestenv.h"
#include "demodata.h"
#include "fake_dialer.h"
#include "fake_mapkit.h"
#include "fake_messagingkit.h"
#include "fake_walletkit.h"
#include "homepage.h"
#include "kmrlistorderpage.h"
#include "loginpage.h"
#include "navigationstack.h"
#include "nsutil.h"
#include "orderlistview.h"
#include "pushchannel.h"
#include "pushkit.h"
#include "sandboxtestclient.h"
#include "sandboxtesting.h"
#include "shopcentre.h"
#include "shoporders.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

class TestPushNotices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void orderNoticeMarksTheList();
    void listOnShowReloads();
    void channelReconnectsAfterARestart();
    void unreadableMessagesChangeNothing();
    void signedOutAcrossARestartThenAnotherShop();
    void anotherShopAfterTheSessionEnded();
    void sessionEndedElsewhere_data();
    void sessionEndedElsewhere();

private:
    bool startSandbox(quint16 port = 0);
    // Launches the client signed in as the demo shop and waits for its push channel.
    bool launchSignedIn();
    // Signs the second demo shop in on the sign-in screen on show; true once the home is.
    bool signInAsTheSecondShop();
    // An order of the shop waiting for a courier.
    qint64 waitingOrder(qint64 shopId = DemoData::DemoShopId) const;
    // Moves the order on by one state; whether the sandbox did.
    bool advanceOrder(qint64 order) const;
    int calls(const QString &method) const;
    KmrListOrderPage *orderList() const;

    QTemporaryDir m_dir;
    std::unique_ptr<AppTestEnv> m_env;
    std::unique_ptr<SandboxServer> m_sandbox;
    std::unique_ptr<DesktopPushKit> m_push;
    std::unique_ptr<FakeMapManager> m_map;
    std::unique_ptr<FakeMessagingKit> m_messaging;
    std::unique_ptr<FakeWalletKit> m_wallet;
    std::unique_ptr<FakeDialer> m_dialer;
    Config m_savedConfig;
};

void TestPushNotices::initTestCase()
{
    shopAppInit();
    shopOrdersInit();
    shopCentreInit();
    m_savedConfig = Config::current();
    QVERIFY(m_dir.isValid());
}

void TestPushNotices::init()
{
    m_env = std::make_unique<AppTestEnv>();
    if (!ScreenRegistry::contains(QStringLiteral("LoginPage")))
        ScreenRegistry::add(QStringLiteral("LoginPage"), [] { return new KmrBaseController; });
    QVERIFY(startSandbox());
    m_push = std::make_unique<DesktopPushKit>();
    m_map = std::make_unique<FakeMapManager>();
    m_messaging = std::make_unique<FakeMessagingKit>();
    m_wallet = std::make_unique<FakeWalletKit>();
    m_dialer = std::make_unique<FakeDialer>();
}

void TestPushNotices::cleanup()
{
    m_env.reset();
    m_push.reset();
    m_sandbox.reset();
    m_map.reset();
    m_messaging.reset();
    m_wallet.reset();
    m_dialer.reset();
    QFile::remove(m_dir.filePath(QStringLiteral("sandbox.db")));
    Config::setCurrent(m_savedConfig);
}

bool TestPushNotices::startSandbox(quint16 port)
{
    SandboxOptions options = testOptions();
    // A file, so that a restarted sandbox keeps the shop's registration id and sessions.
    options.databasePath = m_dir.filePath(QStringLiteral("sandbox.db"));
    m_sandbox = std::make_unique<SandboxServer>(options);
    if (m_sandbox->start(port) == 0)
        return false;
    Config config = Config::current();
    config.endpoint = m_sandbox->endpoint();
    Config::setCurrent(config);
    return true;
}

bool TestPushNotices::launchSignedIn()
{
    const SandboxService::Session session = m_sandbox->service().signIn(DemoData::DemoShopId);
    UserDefaults::standard().setValue(UserDefaults::ShopIdKey,
                                      JsonValue(QString::number(DemoData::DemoShopId)));
    UserDefaults::standard().setValue(UserDefaults::ShopSessionKey, JsonValue(session.token));
    QUrl channel = m_sandbox->endpoint();
    channel.setScheme(QStringLiteral("ws"));
    channel.setPath(QStringLiteral("/push"));
    m_push->setChannelUrl(channel);

    Platform platform;
    platform.reachability = &m_env->reachability;
    platform.push = m_push.get();
    platform.wallet = m_wallet.get();
    platform.messaging = m_messaging.get();
    platform.map = m_map.get();
    platform.dialer = m_dialer.get();
    AppDelegate *app = m_env->app();
    app->setPlatform(platform);
    // As after a sign-in in this run: the registration id is sent to the service.
    app->setIsUpLoadToken(true);
    app->applicationStateChanged(Qt::ApplicationActive);
    if (!app->didFinishLaunching() || !app->window()->home())
        return false;
    const std::optional<QString> id = [this] {
        waitUntil([this] { return m_push->registrationId().has_value(); });
        return m_push->registrationId();
    }();
    return id && waitUntil([this, id] {
               return m_push->channelConnected() && m_sandbox->pushChannel().connectionCount() == 1 &&
                      m_sandbox->service()
                              .db()
                              .scalar(QStringLiteral("SELECT token FROM push_tokens WHERE shop_id = ?"),
                                      {DemoData::DemoShopId})
                              .toString() == *id;
           });
}

bool TestPushNotices::signInAsTheSecondShop()
{
    AppDelegate *app = m_env->app();
    auto *login = qobject_cast<LoginPage *>(app->window()->topScreen());
    if (!login)
        return false;
    login->setTextName(SandboxService::SecondDemoPhone);
    login->setTextPwd(m_sandbox->service().options().demoPassword);
    login->loginClick();
    return waitUntil([app] { return app->window()->rootKind() == Navigator::RootKind::Home; });
}

qint64 TestPushNotices::waitingOrder(qint64 shopId) const
{
    return m_sandbox->service()
        .db()
        .scalar(QStringLiteral(
                    "SELECT id FROM orders WHERE shop_id = ? AND order_status = '10' ORDER BY id LIMIT 1"),
                {shopId})
        .toLongLong();
}

bool TestPushNotices::advanceOrder(qint64 order) const
{
    return simCall(*m_sandbox, QStringLiteral("/sim/advance_order"), JsonObject{{"order_id", order}})
        .toObject()
        .contains(u"order_status");
}

int TestPushNotices::calls(const QString &method) const
{
    int n = 0;
    const JsonValue state = simCall(*m_sandbox, QStringLiteral("/sim/state"));
    const JsonValue list = state["calls"];
    for (const JsonValue &call : list.toArray())
        n += call["method"].toString() == method ? 1 : 0;
    return n;
}

KmrListOrderPage *TestPushNotices::orderList() const
{
    HomePage *home = m_env->window()->home();
    return home && home->tab(1) ? qobject_cast<KmrListOrderPage *>(home->tab(1)->rootScreen()) : nullptr;
}

void TestPushNotices::orderNoticeMarksTheList()
{
    QVERIFY(launchSignedIn());
    AppDelegate *app = m_env->app();
    Navigator *window = app->window();
    // The order list has been seen (on its finished group), then the shop went to the settings tab.
    window->selectTab(1);
    KmrListOrderPage *list = orderList();
    QVERIFY(list && list->listView());
    list->listView()->switchPage(1);
    window->selectTab(2);
    QVERIFY(app->isSetPage());
    QCOMPARE(app->badgeNumber(), qint64(0));

    const qint64 order = waitingOrder();
    QVERIFY(order > 0);
    QVERIFY(advanceOrder(order));

    QVERIFY(waitUntil([app] { return app->badgeNumber() == 1; }));
    QCOMPARE(window->tabBadge(1), QStringLiteral("1"));
    QVERIFY(app->palyHas());
    QVERIFY(list->listView()->pendingDot());
    QCOMPARE(window->selectedTab(), 2);

    // A second order: the count goes on rising.
    QVERIFY(advanceOrder(order));
    QVERIFY(waitUntil([app] { return app->badgeNumber() == 2; }));
    QCOMPARE(window->tabBadge(1), QStringLiteral("2"));
}

void TestPushNotices::listOnShowReloads()
{
    QVERIFY(launchSignedIn());
    AppDelegate *app = m_env->app();
    app->window()->selectTab(1);
    KmrListOrderPage *list = orderList();
    QVERIFY(list && list->listView());
    QVERIFY(waitUntil([list] { return !list->listView()->leftData()->isRefreshing(); }));
    QVERIFY(app->isListPage());
    const int before = calls(QStringLiteral("order.get_list"));

    QVERIFY(advanceOrder(waitingOrder()));
    // The list is told: the count is cleared at once and the group on show loads again.
    QVERIFY(waitUntil([this, before] { return calls(QStringLiteral("order.get_list")) > before; }));
    QCOMPARE(app->badgeNumber(), qint64(0));
    QCOMPARE(app->window()->tabBadge(1), QString());
    QVERIFY(!list->listView()->pendingDot());
}

void TestPushNotices::channelReconnectsAfterARestart()
{
    QVERIFY(launchSignedIn());
    AppDelegate *app = m_env->app();
    app->window()->selectTab(2);
    const quint16 port = m_sandbox->port();

    m_sandbox.reset();
    QVERIFY(waitUntil([this] { return !m_push->channelConnected(); }));
    QVERIFY(startSandbox(port));
    QVERIFY(waitUntil(
        [this] { return m_push->channelConnected() && m_sandbox->pushChannel().connectionCount() == 1; },
        10000));

    // A message written for the shop reaches the client as before; in the foreground on the settings
    // tab it raises the notice alert.
    simCall(*m_sandbox, QStringLiteral("/sim/message"),
            JsonObject{{"title", "系统通知"}, {"content", "明天停机维护"}});
    QVERIFY(waitUntil([] { return MessageAlertUtil::sharedManager()->alertView()->isVisible(); }));
    QCOMPARE(MessageAlertUtil::sharedManager()->alertView()->title(), QStringLiteral("系统通知"));
    QCOMPARE(MessageAlertUtil::sharedManager()->type(), 2);
    QCOMPARE(app->badgeNumber(), qint64(1));
}

void TestPushNotices::unreadableMessagesChangeNothing()
{
    QVERIFY(launchSignedIn());
    AppDelegate *app = m_env->app();
    app->window()->selectTab(2);
    HomePage *home = app->window()->home();
    for (const char *text : {"not json", "[1,2]", "\"text\"", "{\"other\":1}", "{\"content\":"}) {
        QCOMPARE(
            simCall(*m_sandbox, QStringLiteral("/sim/push_text"), JsonObject{{"text", text}})["sent"].text(),
            QStringLiteral("1"));
    }
    // A real notice after them arrives, so the ones before it have been dealt with.
    simCall(*m_sandbox, QStringLiteral("/sim/advance_order"), JsonObject{{"order_id", waitingOrder()}});
    QVERIFY(waitUntil([app] { return app->badgeNumber() == 1; }));
    QCOMPARE(app->window()->home(), home);
    QVERIFY(m_push->channelConnected());
}

// A session that ended while the device heard nothing of it (here the sign-in screen opens without
// the re-login alert) leaves the shop's registration on the device. The service refuses it to the
// next shop that signs in there, since it serves the first one; the client registers afresh and
// uploads the new id, and the second shop hears its notices.
void TestPushNotices::anotherShopAfterTheSessionEnded()
{
    QVERIFY(launchSignedIn());
    AppDelegate *app = m_env->app();
    const std::optional<QString> first = m_push->registrationId();
    simCall(*m_sandbox, QStringLiteral("/sim/expire_session"), JsonObject{{"shop_id", DemoData::DemoShopId}});
    app->showLoginPage();

    QVERIFY(signInAsTheSecondShop());
    QVERIFY(waitUntil([this, first] {
        const std::optional<QString> id = m_push->registrationId();
        return id && id != first && m_push->channelConnected() &&
               m_sandbox->pushChannel().connectionCount() == 1 &&
               m_sandbox->service().pushRegistrationOf(DemoData::SecondShopId) == *id;
    }));
    // The first registration is gone with the device's move to the other shop.
    QCOMPARE(m_sandbox->service().pushRegistrationOf(DemoData::DemoShopId), QString());

    app->window()->selectTab(2);
    simCall(
        *m_sandbox, QStringLiteral("/sim/message"),
        JsonObject{{"shop_id", DemoData::SecondShopId}, {"title", "系统通知"}, {"content", "明天停机维护"}});
    QVERIFY(waitUntil([] { return MessageAlertUtil::sharedManager()->alertView()->isVisible(); }));
    QCOMPARE(app->badgeNumber(), qint64(1));
}

void TestPushNotices::sessionEndedElsewhere_data()
{
    QTest::addColumn<bool>("passwordChanged");
    QTest::addColumn<QString>("alertText");
    QTest::newRow("signed in elsewhere (20027)") << false << KmrBaseController::SignedInElsewhereText;
    QTest::newRow("password changed elsewhere (20026)") << true << KmrBaseController::SessionExpiredText;
}

// The shop's session ends on another device while its push channel is live here. The re-login alert,
// then "去登录": the device has let go of the shop as a sign-out does. The shop's order moves are
// neither heard, counted nor toasted, and the next shop starts at 0, also while its push-id upload is
// still unanswered; its own order then counts 1.
void TestPushNotices::sessionEndedElsewhere()
{
    QFETCH(bool, passwordChanged);
    QFETCH(QString, alertText);
    // Long enough for a notice on a live channel to arrive and be routed.
    constexpr int QuietMs = 1000;

    QVERIFY(launchSignedIn());
    AppDelegate *app = m_env->app();
    Navigator *window = app->window();
    const std::optional<QString> first = m_push->registrationId();
    QSignalSpy heard(m_push.get(), &PushKit::inAppMessage);
    if (passwordChanged) {
        // Signed in on another device, the shop changes its password there: every other session ends.
        const SandboxService::Session other = m_sandbox->service().signIn(DemoData::DemoShopId);
        const QString password = m_sandbox->service().options().demoPassword;
        SandboxClient device(m_sandbox->port());
        const ServiceReply answer = device.call(QStringLiteral("shop.change_password"),
                                                {{"shop_id", QString::number(DemoData::DemoShopId)},
                                                 {"shop_session", other.token},
                                                 {"old_password", password},
                                                 {"new_password", "kmr654321"},
                                                 {"repeat_password", "kmr654321"}});
        QCOMPARE(answer.errcode(), qint64(10000));
    } else {
        simCall(*m_sandbox, QStringLiteral("/sim/sign_in_elsewhere"),
                JsonObject{{"shop_id", DemoData::DemoShopId}});
    }

    // The settings tab asks for the shop ("shop.get") and meets the session's end.
    window->selectTab(2);
    AlertModel *relogin = AlertViewUtil::sharedManager()->alertView();
    QVERIFY(waitUntil([relogin] { return relogin->isVisible(); }));
    QCOMPARE(relogin->message(), alertText);
    QCOMPARE(relogin->buttons(), QStringList({"取消", "去登录"}));
    relogin->clickedButtonAtIndex(1);
    QCOMPARE(window->rootKind(), Navigator::RootKind::SignIn);

    // The shop's order moves on.
    const qsizetype toasts = ToastService::instance()->texts().size();
    const qint64 order = waitingOrder();
    QVERIFY(order > 0);
    QVERIFY(advanceOrder(order));
    QTest::qWait(QuietMs);
    QCOMPARE(heard.size(), 0);
    QCOMPARE(app->badgeNumber(), qint64(0));
    QCOMPARE(ToastService::instance()->texts().mid(toasts), QStringList());
    QCOMPARE(NSUtil::shop_Session(), QString());
    // The push side has forgotten the device's registration, with its binding to the shop.
    QVERIFY(waitUntil([this] {
        return m_sandbox->pushChannel().connectionCount() == 0 &&
               m_sandbox->service().pushRegistrationOf(DemoData::DemoShopId).isEmpty();
    }));

    // The second shop signs in; its push-id upload stays unanswered while the first shop's order
    // moves on again.
    simCall(*m_sandbox, QStringLiteral("/sim/hold"), JsonObject{{"method", "shop.upload_push_token"}});
    QVERIFY(signInAsTheSecondShop());
    QCOMPARE(app->badgeNumber(), qint64(0));
    QCOMPARE(window->tabBadge(1), QString());
    QVERIFY(waitUntil([this] { return m_sandbox->heldCount() == 1; }));
    QVERIFY(advanceOrder(order));
    QTest::qWait(QuietMs);
    QCOMPARE(heard.size(), 0);
    QCOMPARE(app->badgeNumber(), qint64(0));
    simCall(*m_sandbox, QStringLiteral("/sim/release"), JsonObject{});

    // A registration of the device's own serves the second shop; its order counts 1.
    QVERIFY(waitUntil([this, first] {
        const std::optional<QString> id = m_push->registrationId();
        return id && id != first && m_push->channelConnected() &&
               m_sandbox->pushChannel().connectionCount() == 1 &&
               m_sandbox->service().pushRegistrationOf(DemoData::SecondShopId) == *id;
    }));
    window->selectTab(2);
    QVERIFY(advanceOrder(waitingOrder(DemoData::SecondShopId)));
    QVERIFY(waitUntil([app] { return app->badgeNumber() == 1; }));
    QCOMPARE(window->tabBadge(1), QStringLiteral("1"));
    QTest::qWait(QuietMs);
    QCOMPARE(heard.size(), 1);
    QCOMPARE(app->badgeNumber(), qint64(1));
}

// Signed out, the kit stays off the push channel, also when the sandbox comes back from a restart.
// The next shop's sign-in registers afresh under that shop, and its channel reopens after a restart.
void TestPushNotices::signedOutAcrossARestartThenAnotherShop()
{
    QVERIFY(launchSignedIn());
    AppDelegate *app = m_env->app();
    const quint16 port = m_sandbox->port();
    app->signOut();
    QVERIFY(!m_push->channelConnected());
    QCOMPARE(m_push->registrationId(), std::nullopt);
    QVERIFY(waitUntil([this] { return m_sandbox->pushChannel().connectionCount() == 0; }));
    m_sandbox.reset();
    QVERIFY(startSandbox(port));
    QTest::qWait(DesktopPushKit::ReconnectMs * 2);
    QCOMPARE(m_sandbox->pushChannel().connectionCount(), 0);

    QVERIFY(signInAsTheSecondShop());
    const auto registeredUnderTheShop = [this] {
        const std::optional<QString> id = m_push->registrationId();
        return id && m_push->channelConnected() && m_sandbox->pushChannel().connectionCount() == 1 &&
               m_sandbox->service()
                       .db()
                       .scalar(QStringLiteral("SELECT token FROM push_tokens WHERE shop_id = ?"),
                               {DemoData::SecondShopId})
                       .toString() == *id;
    };
    QVERIFY(waitUntil(registeredUnderTheShop));

    m_sandbox.reset();
    QVERIFY(waitUntil([this] { return !m_push->channelConnected(); }));
    QVERIFY(startSandbox(port));
    QVERIFY(waitUntil(registeredUnderTheShop, 10000));
    app->window()->selectTab(2);
    simCall(*m_sandbox, QStringLiteral("/sim/message"),
            JsonObject{{"shop_id", DemoData::SecondShopId}, {"title", "系统通知"}, {"content", "明天停机维护"}});
    QVERIFY(waitUntil([] { return MessageAlertUtil::sharedManager()->alertView()->isVisible(); }));
    QCOMPARE(app->badgeNumber(), qint64(1));
}

QTEST_MAIN(TestPushNotices)
#include "tst_pushnotices.moc"
