// The application delegate's launch with fake kits (first screen, step order, the network state
// after the monitor's first report), the push registration id and its upload against a loopback
// server, return addresses, notices and the application hooks.

#include "apptestenv.h"
#include "config.h"
#include "fake_platform.h"
#include "fixtureserver.h"
#include "homepage.h"
#include "nsutil.h"
#include "records.h"
#include "shopcentre.h"
#include "shoporders.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Points at the running test's m_log while a test runs and is null otherwise, so the noting kits
// can write to it without holding a test pointer. init sets it last and cleanup clears it before
// anything is destroyed.
QStringList *g_log = nullptr;

// Gives the root kind as the short word used in log lines. The trailing empty return covers any
// value outside the three cases.
QString rootName(Navigator::RootKind kind)
{
    switch (kind) {
    case Navigator::RootKind::None:
        return QStringLiteral("none");
    case Navigator::RootKind::SignIn:
        return QStringLiteral("signin");
    case Navigator::RootKind::Home:
        return QStringLiteral("home");
    }
    return {};
}

// What the delegate had done when a kit was called: "<call> root=<kind> net=<hasNet>".
void note(const QString &call)
{
    // Kit calls made outside a test, or after cleanup cleared the pointer, are dropped.
    if (!g_log)
        return;
    // Reads the delegate's state at the moment the kit is called, not afterwards. A map start
    // before any screen and before the network flag logs "map.start root=none net=0".
    AppDelegate *app = AppDelegate::appDeg();
    g_log->append(QStringLiteral("%1 root=%2 net=%3")
                      .arg(call, rootName(app->window()->rootKind()), app->hasNet() ? "1" : "0"));
}

// Notes the call, then forwards to the fake, so the fake's scripted answer (setStartAnswer) still
// reaches the delegate.
class NotingMapManager : public FakeMapManager
{
public:
    bool start(const QString &key) override
    {
        note(QStringLiteral("map.start"));
        return FakeMapManager::start(key);
    }
};

// Notes both registration and setup, so the launch order can be checked against the first screen
// and the network flag.
class NotingPushKit : public FakePushKit
{
public:
    void registerForRemoteNotifications(int types) override
    {
        note(QStringLiteral("push.register"));
        FakePushKit::registerForRemoteNotifications(types);
    }
    void setup(const QVariantMap &options, const QString &key, const QString &channel,
               bool production) override
    {
        note(QStringLiteral("push.setup"));
        FakePushKit::setup(options, key, channel, production);
    }
};

// Notes the messaging registration, then returns the fake's answer unchanged.
class NotingMessagingKit : public FakeMessagingKit
{
public:
    bool registerApp(const QString &appId) override
    {
        note(QStringLiteral("messaging.register"));
        return FakeMessagingKit::registerApp(appId);
    }
};

// Collects every log line while it lives.
class LogCapture
{
public:
    // Clears the shared list, then installs a handler that appends every message text. The lambda
    // captures nothing so it can convert to QtMessageHandler, which is why the list is static.
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { s_lines.append(text); });
    }
    // Puts back whatever handler was installed before, so later messages reach the test log again.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    // Static because the captureless handler has no object to write into. Two captures alive at
    // once would share and clear the same list.
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Builds the JSON text used as push_data or in-app content. With the default, %1 becomes
// shop_confirm_order.
QString orderNotice(const QString &action = QStringLiteral("shop_confirm_order"))
{
    return QStringLiteral(R"({"app":"shop","platform":"all","action":"%1","title":"订单","content":"x"})")
        .arg(action);
}

} // namespace

class TestAppDelegateLaunch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void launchChoosesTheFirstScreen_data();
    void launchChoosesTheFirstScreen();
    void launchStepsRunInOrder();
    void mapStartFailureIsLoggedAndLaunchGoesOn();
    void firstReachabilityReportWinsOverTheLaunch();
    void deviceTokenStoresTheRegistrationId_data();
    void deviceTokenStoresTheRegistrationId();
    void registrationFailureIsLogged();
    void uploadNeedsTheFlagAndASignedInShop_data();
    void uploadNeedsTheFlagAndASignedInShop();
    void uploadIsSentForEveryToken();
    void returnAddresses_data();
    void returnAddresses();
    void noticesSetTheUnseenCount_data();
    void noticesSetTheUnseenCount();
    void noticeWhileSignedOutShowsSignIn();
    void signOutEndsThePushRegistration();
    void applicationStateHooks();
    void shopInfoIsForgottenOnRequest();

private:
    // Marks a shop as signed in by writing the id and session the delegate reads back from user
    // defaults. With no arguments the shop is "1234" and the session is "session-abc".
    void signIn(const QString &shopId = QStringLiteral("1234"),
                const QString &session = QStringLiteral("session-abc"));
    // Runs the delegate's launch with the given options. An empty map means a plain launch.
    bool launch(const QVariantMap &options = {});

    // The environment holds the delegate and window. The kits below are owned here and only lent
    // to the delegate through Platform's raw pointers.
    std::unique_ptr<AppTestEnv> m_env;
    std::unique_ptr<NotingMapManager> m_map;
    std::unique_ptr<NotingPushKit> m_push;
    std::unique_ptr<NotingMessagingKit> m_messaging;
    std::unique_ptr<FakeWalletKit> m_wallet;
    std::unique_ptr<FakeDialer> m_dialer;
    QStringList m_log;
    // Config as it stood after the module inits; cleanup restores it, so endpoint and key changes
    // made by one test never reach the next.
    Config m_savedConfig;
};

void TestAppDelegateLaunch::initTestCase()
{
    // The module init calls run once per process, before any test builds its environment.
    shopAppInit();
    shopOrdersInit();
    shopCentreInit();
    // Taken after the inits, so the restore point includes whatever they set.
    m_savedConfig = Config::current();
}

void TestAppDelegateLaunch::init()
{
    // Each test gets a fresh delegate and window, so flags such as the badge count start from the
    // environment's defaults.
    m_env = std::make_unique<AppTestEnv>();
    // The registry outlives each environment, so LoginPage is added only once and later tests
    // reuse the same entry.
    if (!ScreenRegistry::contains(QStringLiteral("LoginPage")))
        ScreenRegistry::add(QStringLiteral("LoginPage"), [] { return new KmrBaseController; });
    m_map = std::make_unique<NotingMapManager>();
    m_push = std::make_unique<NotingPushKit>();
    m_messaging = std::make_unique<NotingMessagingKit>();
    m_wallet = std::make_unique<FakeWalletKit>();
    m_dialer = std::make_unique<FakeDialer>();
    // The delegate reaches every kit through this struct. The monitor comes from the environment
    // and the rest are this test's fakes.
    Platform platform;
    platform.reachability = &m_env->reachability;
    platform.push = m_push.get();
    platform.wallet = m_wallet.get();
    platform.messaging = m_messaging.get();
    platform.map = m_map.get();
    platform.dialer = m_dialer.get();
    m_env->app()->setPlatform(platform);
    m_log.clear();
    // Set last, so nothing done while the platform is installed shows up in the log.
    g_log = &m_log;
}

void TestAppDelegateLaunch::cleanup()
{
    // Cleared before the reset below, so delegate teardown that calls a kit cannot write to a
    // finished test's log.
    g_log = nullptr;
    // The environment goes before the kits, so the delegate never outlives the objects its
    // platform points at.
    m_env.reset();
    m_map.reset();
    m_push.reset();
    m_messaging.reset();
    m_wallet.reset();
    m_dialer.reset();
    Config::setCurrent(m_savedConfig);
}

void TestAppDelegateLaunch::signIn(const QString &shopId, const QString &session)
{
    UserDefaults::standard().setValue(UserDefaults::ShopIdKey, JsonValue(shopId));
    UserDefaults::standard().setValue(UserDefaults::ShopSessionKey, JsonValue(session));
}

bool TestAppDelegateLaunch::launch(const QVariantMap &options)
{
    return m_env->app()->didFinishLaunching(options);
}

void TestAppDelegateLaunch::launchChoosesTheFirstScreen_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<Navigator::RootKind>("root");

    // A launch carrying an order notice with badge 1 must still choose the first screen by sign-in
    // state alone.
    const QVariantMap orderNoticeOptions = {
        {AppDelegate::LaunchRemoteNotificationKey,
         QVariantMap{{"aps", QVariantMap{{"badge", 1}}}, {"push_data", orderNotice()}}}};
    // Text that is not JSON must not stop the launch.
    const QVariantMap unreadableNotice = {
        {AppDelegate::LaunchRemoteNotificationKey, QVariantMap{{"push_data", "{not json"}}}};
    // push_data given as the number 42 instead of text.
    const QVariantMap numberPushData = {
        {AppDelegate::LaunchRemoteNotificationKey, QVariantMap{{"push_data", 42}}}};
    // A launch through a return address of the comkelmorashopo2o scheme.
    const QVariantMap address = {
        {AppDelegate::LaunchUrlKey, QUrl("comkelmorashopo2o://safepay/?resultStatus=9000")}};

    QTest::newRow("signed out") << false << QVariantMap() << Navigator::RootKind::SignIn;
    QTest::newRow("signed in") << true << QVariantMap() << Navigator::RootKind::Home;
    QTest::newRow("order notice, signed in") << true << orderNoticeOptions << Navigator::RootKind::Home;
    QTest::newRow("order notice, signed out") << false << orderNoticeOptions << Navigator::RootKind::SignIn;
    QTest::newRow("unreadable notice, signed in") << true << unreadableNotice << Navigator::RootKind::Home;
    QTest::newRow("push_data not a text") << true << numberPushData << Navigator::RootKind::Home;
    QTest::newRow("return address, signed in") << true << address << Navigator::RootKind::Home;
}

void TestAppDelegateLaunch::launchChoosesTheFirstScreen()
{
    QFETCH(bool, signedIn);
    QFETCH(QVariantMap, options);
    QFETCH(Navigator::RootKind, root);

    if (signedIn)
        signIn();
    AppDelegate *app = m_env->app();
    // Preset to non-default values, so the checks below prove the launch resets the count to 0 and
    // both flags to false.
    app->setBadgeNumber(3);
    app->setHaved(true);
    app->setPalyHas(true);
    // Attached before the launch, so every root change the launch makes is counted.
    QSignalSpy roots(app->window(), &Navigator::rootChanged);

    QVERIFY(launch(options));

    QCOMPARE(app->window()->rootKind(), root);
    // The first screen is chosen once, whatever the notice did.
    QCOMPARE(roots.count(), 1);
    if (root == Navigator::RootKind::SignIn) {
        // The sign-in screen alone in its navigation stack.
        QCOMPARE(app->window()->stack(0).size(), 1);
        QVERIFY(app->window()->topScreen());
    }
    // Checked only for plain launches; a notice or address row may move to another tab.
    if (root == Navigator::RootKind::Home && options.isEmpty())
        QCOMPARE(app->window()->selectedTab(), 0);
    QCOMPARE(app->badgeNumber(), 0);
    QVERIFY(!app->haved());
    QVERIFY(!app->palyHas());
    QVERIFY(app->window()->statusBarLight());
    QVERIFY(app->window()->isKeyAndVisible());
}

void TestAppDelegateLaunch::launchStepsRunInOrder()
{
    Config config = Config::current();
    // Arbitrary values, compared below with what each kit received.
    config.mapKey = QStringLiteral("MapKey0123456789abcdefgh");
    config.pushAppKey = QStringLiteral("push-key");
    config.pushChannel = QStringLiteral("test-channel");
    config.pushProduction = true;
    config.wxAppId = QStringLiteral("wx0123456789abcdef");
    Config::setCurrent(config);
    // These options must reach the push kit's setup unchanged.
    const QVariantMap options = {{AppDelegate::LaunchUrlKey, QUrl("comkelmorashopo2o://platformapi/")}};

    QVERIFY(launch(options));

    // Map first, before any screen; the push kit after the first screen and before the network flag;
    // the messaging app last, with the flag set.
    QCOMPARE(m_log, (QStringList{"map.start root=none net=0", "push.register root=signin net=0",
                                 "push.setup root=signin net=0", "messaging.register root=signin net=1"}));
    // The map manager is started once, with the configured key.
    QCOMPARE(m_map->startKeys(), QStringList{config.mapKey});
    // The push kit received exactly one registration call, with the value the delegate passes.
    QCOMPARE(m_push->registeredTypes(), QList<int>{7});
    // Setup runs exactly once per launch.
    QCOMPARE(m_push->setups().size(), 1);
    const FakePushKit::SetupCall setup = m_push->setups().constFirst();
    QCOMPARE(setup.launchOptions, options);
    QCOMPARE(setup.appKey, config.pushAppKey);
    QCOMPARE(setup.channel, config.pushChannel);
    QVERIFY(setup.production);
    QCOMPARE(m_messaging->registeredAppIds(), QStringList{config.wxAppId});

    // The kit's in-app messages reach the delegate from now on (they count once a shop signed in).
    signIn();
    m_push->deliverInAppMessage({});
    QCOMPARE(m_env->app()->badgeNumber(), 1);
}

void TestAppDelegateLaunch::mapStartFailureIsLoggedAndLaunchGoesOn()
{
    // The map manager refuses to start; the warning is then expected, and QtTest fails the test if
    // it never appears.
    m_map->setStartAnswer(false);
    QTest::ignoreMessage(QtWarningMsg, "manager start failed!");
    QVERIFY(launch());
    QCOMPARE(m_env->window()->rootKind(), Navigator::RootKind::SignIn);
    // Messaging registration, the last launch step, still ran once, so the failure did not end the
    // launch.
    QCOMPARE(m_messaging->registeredAppIds().size(), 1);
}

void TestAppDelegateLaunch::firstReachabilityReportWinsOverTheLaunch()
{
    // Set before the launch, so the monitor's first report will say there is no network.
    m_env->reachability.setState(ReachabilityMonitor::NotAvailable);
    QVERIFY(launch());
    // The launch believes in the network until the monitor's first report arrives.
    QVERIFY(m_env->app()->hasNet());
    QVERIFY(m_env->reachability.startCount() >= 1);
    // QTRY_COMPARE spins the event loop until the report lands. value_or turns a missing type into
    // an empty string instead of dereferencing an empty optional.
    QTRY_COMPARE(m_env->app()->netType().value_or(QString()), ReachabilityMonitor::NotAvailable);
    QVERIFY(!m_env->app()->hasNet());
}

void TestAppDelegateLaunch::deviceTokenStoresTheRegistrationId_data()
{
    QTest::addColumn<std::optional<QString>>("registrationId");

    // No id at all, a present but empty id, and a real id.
    QTest::newRow("none yet") << std::optional<QString>();
    QTest::newRow("empty text") << std::optional<QString>(QString());
    QTest::newRow("id") << std::optional<QString>(QStringLiteral("1a0018970a8b3c"));
}

void TestAppDelegateLaunch::deviceTokenStoresTheRegistrationId()
{
    QFETCH(std::optional<QString>, registrationId);

    QVERIFY(launch());
    m_push->setRegistrationId(registrationId);
    // The same 32 bytes must reach the kit's registeredTokens, whatever the id.
    m_push->deliverToken(QByteArray(32, '\x5a'));

    QCOMPARE(m_push->registeredTokens(), QList<QByteArray>{QByteArray(32, '\x5a')});
    const JsonValue stored = UserDefaults::standard().value(UserDefaults::PushTokenKey);
    // Only a missing id leaves the key unset. The empty-text row stores an empty string, because
    // the optional holds a value.
    if (registrationId) {
        QVERIFY(stored.isString());
        QCOMPARE(stored.toString(), *registrationId);
    } else {
        QVERIFY(stored.isUndefined());
    }
}

void TestAppDelegateLaunch::registrationFailureIsLogged()
{
    QVERIFY(launch());
    // The delegate logs its fixed prefix followed by the kit's error text. ignoreMessage fails the
    // test if that exact line never comes.
    QTest::ignoreMessage(QtWarningMsg, "发生错误了 no push service");
    m_push->failRegistration(QStringLiteral("no push service"));
}

void TestAppDelegateLaunch::uploadNeedsTheFlagAndASignedInShop_data()
{
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("shopId");
    QTest::addColumn<QString>("session");
    QTest::addColumn<bool>("sent");

    // Flag off: the sign-in is taken to have uploaded already, so this token must not.
    QTest::newRow("sign-in sent the id already") << false << "1234"
                                                 << "session-abc" << false;
    // The rows bound the length at three: "12" and "ab" keep the upload back, while "123" with
    // "abc" sends it. An empty id and session mean signed out.
    QTest::newRow("two-digit shop id") << true << "12"
                                       << "session-abc" << false;
    QTest::newRow("short session") << true << "1234"
                                   << "ab" << false;
    QTest::newRow("signed out") << true << ""
                                << "" << false;
    QTest::newRow("three characters each") << true << "123"
                                           << "abc" << true;
}

void TestAppDelegateLaunch::uploadNeedsTheFlagAndASignedInShop()
{
    QFETCH(bool, flag);
    QFETCH(QString, shopId);
    QFETCH(QString, session);
    QFETCH(bool, sent);

    // Loopback server that answers every request with an empty success envelope, so uploads
    // complete without real traffic.
    FixtureServer server;
    server.setDefaultReply(FixtureServer::envelopeReply(JsonValue()));
    Config config = Config::current();
    config.endpoint = server.url();
    Config::setCurrent(config);

    signIn(shopId, session);
    AppDelegate *app = m_env->app();
    // No launch runs here, so the network flag the launch would set is set by hand.
    app->setHasNet(true);
    app->setIsUpLoadToken(flag);
    m_push->setRegistrationId(QStringLiteral("first-id"));
    // The first token, under the row's conditions.
    app->didRegisterForRemoteNotifications("token");

    // A second token once everything holds; only that one may reach the server.
    signIn();
    app->setIsUpLoadToken(true);
    m_push->setRegistrationId(QStringLiteral("second-id"));
    app->didRegisterForRemoteNotifications("token");
    // Waits for one request, or two when the first also went out. The short extra wait catches a
    // late, unexpected request before counting.
    QVERIFY(server.waitForRequests(sent ? 2 : 1));
    QTest::qWait(100);

    const QList<FixtureServer::ReceivedRequest> requests = server.received();
    QCOMPARE(requests.size(), sent ? 2 : 1);
    QStringList tokens;
    for (const FixtureServer::ReceivedRequest &request : requests) {
        QCOMPARE(request.serviceMethod, QStringLiteral("shop.upload_push_token"));
        tokens.append(request.params.value(QStringLiteral("push_token")).toString());
    }
    // Sorted, because the two uploads may reach the server in either order.
    tokens.sort();
    QCOMPARE(tokens, (sent ? QStringList{"first-id", "second-id"} : QStringList{"second-id"}));
}

void TestAppDelegateLaunch::uploadIsSentForEveryToken()
{
    FixtureServer server;
    server.setDefaultReply(FixtureServer::envelopeReply(JsonValue()));
    Config config = Config::current();
    config.endpoint = server.url();
    Config::setCurrent(config);

    signIn(QStringLiteral("1234"), QStringLiteral("session-abc"));
    QVERIFY(launch());
    AppDelegate *app = m_env->app();
    app->setIsUpLoadToken(true);
    m_push->setRegistrationId(QStringLiteral("rid-7"));
    // Two deliveries of the same token under the same conditions must give two uploads, each
    // carrying the current id.
    m_push->deliverToken("token");
    QVERIFY(server.waitForRequests(1));
    m_push->deliverToken("token");
    QVERIFY(server.waitForRequests(2));

    for (const FixtureServer::ReceivedRequest &request : server.received()) {
        QCOMPARE(request.serviceMethod, QStringLiteral("shop.upload_push_token"));
        QCOMPARE(request.params.value(QStringLiteral("shop_id")).text(), QStringLiteral("1234"));
        QCOMPARE(request.params.value(QStringLiteral("shop_session")).text(), QStringLiteral("session-abc"));
        QCOMPARE(request.params.value(QStringLiteral("push_token")).text(), QStringLiteral("rid-7"));
    }
    // The flag stays armed.
    QVERIFY(app->isUpLoadToken());
}

void TestAppDelegateLaunch::returnAddresses_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("payments");
    QTest::addColumn<int>("auths");
    QTest::addColumn<QString>("logged");

    // Host safepay goes to the wallet's payment result and platformapi to its authorisation
    // result.
    QTest::newRow("payment") << QUrl("comkelmorashopo2o://safepay/?resultStatus=9000&result=secret-sign") << 1
                             << 0 << "url.host = safepay";
    QTest::newRow("authorisation") << QUrl("comkelmorashopo2o://platformapi/?auth_code=secret-sign") << 0 << 1
                                   << "url.host = platformapi";
    // An unknown host, and the right host under another scheme, reach neither handler; each still
    // logs its host.
    QTest::newRow("other host") << QUrl("comkelmorashopo2o://elsewhere/?resultStatus=9000&x=secret-sign") << 0
                                << 0 << "url.host = elsewhere";
    QTest::newRow("other scheme") << QUrl("https://safepay/?resultStatus=9000&result=secret-sign") << 0 << 0
                                  << "url.host = safepay";
    // With no host, the logged line ends after "= ".
    QTest::newRow("no host") << QUrl("comkelmorashopo2o:secret-sign") << 0 << 0 << "url.host = ";
}

void TestAppDelegateLaunch::returnAddresses()
{
    QFETCH(QUrl, url);
    QFETCH(int, payments);
    QFETCH(int, auths);
    QFETCH(QString, logged);

    // The capture lives only across openUrl, so the previous handler is back before the checks
    // run.
    bool answer = false;
    QStringList lines;
    {
        LogCapture capture;
        answer = m_env->app()->openUrl(url);
        lines = capture.lines();
    }
    // openUrl answers true for every row, including the addresses nobody handles.
    QVERIFY(answer);
    QCOMPARE(m_wallet->paymentResults().size(), payments);
    QCOMPARE(m_wallet->authResults().size(), auths);
    if (payments)
        QCOMPARE(m_wallet->paymentResults().constFirst(), url);
    if (auths)
        QCOMPARE(m_wallet->authResults().constFirst(), url);
    QVERIFY2(lines.contains(logged), qPrintable(lines.join(" | ")));
    // Each address carries secret-sign outside its host. No captured line may contain it, so only
    // the host gets logged.
    QVERIFY2(!lines.join('\n').contains("secret-sign"), qPrintable(lines.join(" | ")));
}

void TestAppDelegateLaunch::noticesSetTheUnseenCount_data()
{
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QVariantMap>("userInfo");
    QTest::addColumn<qint64>("badge");
    QTest::addColumn<bool>("signedIn");

    const QString notice = orderNotice();
    // A remote notice with push_data sets the count to its badge. Text "7" counts as 7, while -3
    // and a map both give 0.
    QTest::newRow("remote with badge")
        << true << QVariantMap{{"aps", QVariantMap{{"badge", 5}}}, {"push_data", notice}} << qint64(5) << true;
    QTest::newRow("badge as text") << true
                                   << QVariantMap{{"aps", QVariantMap{{"badge", "7"}}}, {"push_data", notice}}
                                   << qint64(7) << true;
    QTest::newRow("negative badge") << true
                                    << QVariantMap{{"aps", QVariantMap{{"badge", -3}}}, {"push_data", notice}}
                                    << qint64(0) << true;
    QTest::newRow("badge not a number")
        << true << QVariantMap{{"aps", QVariantMap{{"badge", QVariantMap()}}}, {"push_data", notice}}
        << qint64(0) << true;
    // A missing badge, missing push_data, or aps that is not a map leave the preset 2 untouched.
    // The badge 9 is ignored without push_data.
    QTest::newRow("no badge") << true << QVariantMap{{"aps", QVariantMap()}, {"push_data", notice}}
                              << qint64(2) << true;
    QTest::newRow("no push_data") << true << QVariantMap{{"aps", QVariantMap{{"badge", 9}}}} << qint64(2) << true;
    QTest::newRow("aps not a map") << true << QVariantMap{{"aps", "x"}, {"push_data", "[]"}} << qint64(2) << true;
    // Each in-app message adds one to 2, whether its content is a readable notice, missing, or
    // unreadable.
    QTest::newRow("in-app message") << false << QVariantMap{{"content", notice}} << qint64(3) << true;
    QTest::newRow("in-app without content") << false << QVariantMap() << qint64(3) << true;
    QTest::newRow("in-app unreadable") << false << QVariantMap{{"content", "{"}} << qint64(3) << true;
    // The count is the signed-in shop's: nothing raises it while none is.
    QTest::newRow("signed out, remote with badge")
        << true << QVariantMap{{"aps", QVariantMap{{"badge", 5}}}, {"push_data", notice}} << qint64(2) << false;
    QTest::newRow("signed out, in-app message") << false << QVariantMap{{"content", notice}} << qint64(2)
                                                << false;
}

void TestAppDelegateLaunch::noticesSetTheUnseenCount()
{
    QFETCH(bool, remote);
    QFETCH(QVariantMap, userInfo);
    QFETCH(qint64, badge);
    QFETCH(bool, signedIn);

    // Signed in and launched first, so a home page exists. The count is set afterwards because the
    // launch resets it to 0.
    signIn();
    QVERIFY(launch());
    AppDelegate *app = m_env->app();
    HomePage *home = app->window()->home();
    QVERIFY(home);
    app->setBadgeNumber(2);
    // Signed-out rows sign out only after the launch, so the home page was still built.
    if (!signedIn)
        UserDefaults::signOut();
    if (remote)
        m_push->deliverRemoteNotice(userInfo, true);
    else
        m_push->deliverInAppMessage(userInfo);

    QCOMPARE(app->badgeNumber(), badge);
    if (remote)
        QCOMPARE(m_push->handledNotices(), QList<QVariantMap>{userInfo});
    // A foreground notice never replaces the home of a signed-in shop.
    if (signedIn)
        QCOMPARE(app->window()->home(), home);
}

// Sign-out ends the shop's push registration (with the id stored for it) and its unseen count; the
// next sign-in starts one registration afresh, whose id goes to the service under the new shop.
void TestAppDelegateLaunch::signOutEndsThePushRegistration()
{
    FixtureServer server;
    server.setDefaultReply(FixtureServer::envelopeReply(JsonValue()));
    Config config = Config::current();
    config.endpoint = server.url();
    Config::setCurrent(config);

    signIn();
    QVERIFY(launch());
    AppDelegate *app = m_env->app();
    QCOMPARE(m_push->registeredTypes(), QList<int>{7});
    // Stands in for a registration id stored at an earlier sign-in.
    UserDefaults::standard().setValue(UserDefaults::PushTokenKey, JsonValue(QStringLiteral("rid-1")));
    app->setBadgeNumber(3);
    app->window()->setTabBadge(1, QStringLiteral("3"));

    // Signing out unregisters once, removes the stored id, zeroes the count, shows sign-in and
    // clears the session.
    app->signOut();
    QCOMPARE(m_push->unregistrations(), 1);
    QVERIFY(!UserDefaults::standard().contains(UserDefaults::PushTokenKey));
    QCOMPARE(app->badgeNumber(), qint64(0));
    QCOMPARE(m_env->window()->rootKind(), Navigator::RootKind::SignIn);
    QCOMPARE(NSUtil::shop_Session(), QString());

    // Another shop signs in: one new registration; its id is stored and uploaded.
    signIn(QStringLiteral("5678"), QStringLiteral("session-b"));
    // No id is stored at this sign-in, so the upload has to come when the token arrives.
    app->setIsUpLoadToken(true); // no id stored at the sign-in
    app->registerPushAfterSignIn();
    // The second call must not register again: the list grows by one entry only.
    app->registerPushAfterSignIn();
    QCOMPARE(m_push->registeredTypes(), (QList<int>{7, 7}));
    m_push->setRegistrationId(QStringLiteral("rid-2"));
    m_push->deliverToken(QByteArray(32, 'b'));
    QCOMPARE(UserDefaults::standard().value(UserDefaults::PushTokenKey), JsonValue(QStringLiteral("rid-2")));
    QVERIFY(server.waitForRequests(1));
    // constLast takes the newest request, so an earlier one for the first shop cannot satisfy the
    // checks.
    const FixtureServer::ReceivedRequest request = server.received().constLast();
    QCOMPARE(request.serviceMethod, QStringLiteral("shop.upload_push_token"));
    QCOMPARE(request.params.value(QStringLiteral("push_token")).text(), QStringLiteral("rid-2"));
    QCOMPARE(request.params.value(QStringLiteral("shop_id")).text(), QStringLiteral("5678"));
}

void TestAppDelegateLaunch::noticeWhileSignedOutShowsSignIn()
{
    signIn();
    QVERIFY(launch());
    QCOMPARE(m_env->window()->rootKind(), Navigator::RootKind::Home);
    // Signed out after the launch, so the home page is on show when the content arrives.
    UserDefaults::signOut();
    m_push->deliverInAppContent(orderNotice());
    // An order notice with no signed-in shop replaces the root with sign-in.
    QCOMPARE(m_env->window()->rootKind(), Navigator::RootKind::SignIn);
}

void TestAppDelegateLaunch::applicationStateHooks()
{
    AppDelegate *app = m_env->app();
    // Starts active, so each transition below begins from a known state.
    app->applicationStateChanged(Qt::ApplicationActive);
    app->setIsListPage(true);
    app->setApplicationIconBadgeNumber(4);
    app->scheduleLocalNotification({{"body", "later"}});

    // Inactive: the list no longer counts as on show; nothing else changes.
    app->applicationStateChanged(Qt::ApplicationInactive);
    QVERIFY(!app->isListPage());
    QCOMPARE(app->applicationIconBadgeNumber(), 4);
    app->applicationStateChanged(Qt::ApplicationActive);
    // Returning from inactive keeps the scheduled notice; only a return from the background
    // removes them.
    QCOMPARE(app->scheduledLocalNotifications().size(), 1);

    // Background: icon badge cleared, list flag cleared.
    app->setIsListPage(true);
    app->applicationStateChanged(Qt::ApplicationHidden);
    QVERIFY(!app->isListPage());
    QCOMPARE(app->applicationIconBadgeNumber(), 0);
    // Hidden counts as the background: the delegate no longer reports itself active.
    QVERIFY(!app->applicationActive());

    // Back to the foreground: badge cleared again and scheduled notices removed.
    app->setApplicationIconBadgeNumber(6);
    app->applicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(app->applicationIconBadgeNumber(), 0);
    QVERIFY(app->scheduledLocalNotifications().isEmpty());
    QVERIFY(app->applicationActive());

    // A local notice is shown by the kit.
    app->didReceiveLocalNotification({{"body", "now"}});
    // The delegate hands the local notice to the push kit to show, passing the map along as is.
    QCOMPARE(m_push->localNotifications(), (QList<QVariantMap>{QVariantMap{{"body", "now"}}}));
}

void TestAppDelegateLaunch::shopInfoIsForgottenOnRequest()
{
    AppDelegate *app = m_env->app();
    signIn(QStringLiteral("1"));
    // The first shop's details are saved and read back as "city".
    ShopInfo::save(JsonValue(JsonObject{{"id", "1"}, {"logic_type", "city"}}));
    // value_or keeps a missing record from dereferencing an empty optional; it then yields empty
    // text.
    QCOMPARE(app->shopInfo().value_or(JsonValue())["logic_type"].text(), QStringLiteral("city"));

    // Another shop signs in: its details, not the first shop's.
    signIn(QStringLiteral("2"));
    ShopInfo::save(JsonValue(JsonObject{{"id", "2"}, {"logic_type", "platform"}}));
    // After the clear, the next read must return the second save, "platform", and not the first
    // shop's details.
    app->clearShopInfo();
    QCOMPARE(app->shopInfo().value_or(JsonValue())["logic_type"].text(), QStringLiteral("platform"));
}

// QTEST_MAIN supplies main. The moc include is needed because Q_OBJECT classes are declared in
// this .cpp file.
QTEST_MAIN(TestAppDelegateLaunch)
#include "tst_appdelegatelaunch.moc"
