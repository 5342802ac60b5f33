// The sign-in screen against a loopback fixture server (and once against the sandbox service): the
// field check, the "shop.login" parameters by device, network state and stored push token, the
// roads of the answer, the intro pages of the first start, the registration links and the view.

#include "apptestenv.h"
#include "buttons.h"
#include "config.h"
#include "fake_pushkit.h"
#include "fixtureserver.h"
#include "homepage.h"
#include "kmrlayout.h"
#include "loginpage.h"
#include "navigationstack.h"
#include "nsutil.h"
#include "operations.h"
#include "qvjsonutility.h"
#include "recordingdelegate.h"
#include "requestparams.h"
#include "sandboxserver.h"
#include "sandboxtesting.h"
#include "shopcentre.h"
#include "shoporders.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <sodium.h>

namespace {
// Stands in for the registration screen, which the sign-in screen makes by name.
class RegisterPage : public KmrBaseController
{
    Q_OBJECT
    Q_PROPERTY(int which MEMBER which)
public:
    // Set through the Q_PROPERTY by whatever creates the screen by name. It stays -1 if nothing
    // sets it; the links test expects 0 for 注册 and 1 for 忘记密码.
    int which = -1;
};

const QString RegisterPageName = QStringLiteral("RegisterPage");
} // namespace

class TestLoginPage : public QObject
{
    Q_OBJECT

private slots:
    // The saved Config is taken once, before any init changes it, so every test starts from the
    // same settings. shopOrdersInit and shopCentreInit also run only once, for the whole run.
    void initTestCase();
    void init();
    void cleanup();

    void emptyFieldsAreRefused_data();
    void emptyFieldsAreRefused();
    void signInParametersFollowTheDevice_data();
    void signInParametersFollowTheDevice();
    void pushTokenRules_data();
    void pushTokenRules();
    void registrationIdReachesTheService_data();
    void registrationIdReachesTheService();
    void successOpensTheHome();
    void answerWithoutSessionStaysOnSignIn_data();
    void answerWithoutSessionStaysOnSignIn();
    void failureKeepsTheScreen_data();
    void failureKeepsTheScreen();
    void sessionErrorRaisesTheReloginAlert_data();
    void sessionErrorRaisesTheReloginAlert();
    void introPagesShowOnce();
    void contentFramesBySizeClass_data();
    void contentFramesBySizeClass();
    void linksPushTheRegistrationSteps_data();
    void linksPushTheRegistrationSteps();
    void viewMasksThePassword();
    void viewTakesNoTapsWhileBusy();
    void signInWithTheSandboxDemoShop();
    void quickTapsSendOneSignIn();

private:
    // A new sign-in screen as the window's root, loaded and on show.
    LoginPage *showLogin();
    // Fills the fields, taps "登录" and waits for the request.
    bool signIn(LoginPage *page, const QString &name, const QString &password);

    std::unique_ptr<AppTestEnv> m_env;
    std::unique_ptr<FixtureServer> m_server;
    Config m_savedConfig;
};

void TestLoginPage::initTestCase()
{
    shopOrdersInit();
    shopCentreInit();
    m_savedConfig = Config::current();
}

// Each test gets its own fixture server, and only the endpoint of the saved Config is changed to
// point at it.
void TestLoginPage::init()
{
    m_env = std::make_unique<AppTestEnv>();
    m_server = std::make_unique<FixtureServer>();
    QVERIFY(m_server->isListening());
    Config config = m_savedConfig;
    config.endpoint = m_server->url();
    Config::setCurrent(config);
    // Not yet a first start: the intro pages stay out of the way unless a test asks for them.
    UserDefaults::standard().setValue(UserDefaults::IsFirstStartKey, JsonValue(QStringLiteral("111")));
    // A test has a registration screen only if it adds one itself.
    ScreenRegistry::remove(RegisterPageName);
}

void TestLoginPage::cleanup()
{
    ScreenRegistry::remove(RegisterPageName);
    m_env.reset();
    m_server.reset();
    Config::setCurrent(m_savedConfig);
}

// Returns null if the window's top screen is not a LoginPage, which each caller checks with
// QVERIFY.
LoginPage *TestLoginPage::showLogin()
{
    m_env->app()->showLoginPage();
    auto *page = qobject_cast<LoginPage *>(m_env->window()->topScreen());
    if (page) {
        // The monitor's first report is posted; let it land so that netType is what a test sets.
        QCoreApplication::processEvents();
        m_env->app()->setHasNet(true);
    }
    return page;
}

// The count taken before the tap lets the wait expect exactly one more request, even when earlier
// requests came in the same test. Returns false if that request does not come.
bool TestLoginPage::signIn(LoginPage *page, const QString &name, const QString &password)
{
    const qsizetype before = m_server->receivedCount();
    page->setTextName(name);
    page->setTextPwd(password);
    page->loginClick();
    return m_server->waitForRequests(before + 1);
}

void TestLoginPage::emptyFieldsAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sent");
    QTest::newRow("empty name") << ""
                                << "secret" << false;
    QTest::newRow("empty password") << "13800000000"
                                    << "" << false;
    QTest::newRow("both empty") << ""
                                << "" << false;
    // Fields holding only spaces are sent as they are: the check refuses only empty text and does
    // not trim.
    QTest::newRow("blanks count as text") << "  "
                                          << " " << true;
}

void TestLoginPage::emptyFieldsAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, sent);
    // The reply is held so that the HUD can be seen up while the request is unanswered.
    m_server->enqueue(FixtureServer::Reply(
                          200, FixtureServer::envelope(JsonValue(nullptr), 10001, QStringLiteral("密码错误")))
                          .held());
    LoginPage *page = showLogin();
    QVERIFY(page);
    page->setTextName(name);
    page->setTextPwd(password);

    // checkValidate is called once here and again inside loginClick. For refused fields each call
    // shows the toast, hence the two identical texts.
    QCOMPARE(page->checkValidate(), sent);
    page->loginClick();
    if (!sent) {
        QCOMPARE(ToastService::instance()->texts(),
                 QStringList({LoginPage::EmptyFieldsText, LoginPage::EmptyFieldsText}));
        QCOMPARE(ToastService::instance()->history().constLast().seconds, 2.0);
        QVERIFY(!page->HUD());
        // Gives a request that should not exist time to arrive before checking that none came.
        QTest::qWait(50);
        QCOMPARE(m_server->receivedCount(), 0);
        return;
    }
    QVERIFY(ToastService::instance()->texts().isEmpty());
    QVERIFY(page->HUD());
    QVERIFY(m_server->waitForRequests(1));
    const FixtureServer::ReceivedRequest &request = m_server->lastReceived();
    QCOMPARE(request.serviceMethod, QStringLiteral("shop.login"));
    QCOMPARE(request.params.value(QStringLiteral("shop_phone")).toString(), name);
    QCOMPARE(request.params.value(QStringLiteral("password")).toString(), password);
    m_server->releaseHeld();
    QVERIFY(waitUntil([page] { return !page->HUD(); }));
}

void TestLoginPage::signInParametersFollowTheDevice_data()
{
    QTest::addColumn<QString>("device");
    // An empty value stands for no network report, and then network_type must be missing from the
    // request.
    QTest::addColumn<QString>("netType"); // "" for no report yet
    QTest::addColumn<QString>("model");   // "" for no member
    QTest::newRow("320x480 phone, WiFi") << "phone:320x480"
                                         << "WiFi"
                                         << "Phone4s";
    QTest::newRow("320x568 phone, no report") << "phone:320x568"
                                              << ""
                                              << "Phone5";
    QTest::newRow("375x667 phone, WWAN") << "phone:375x667"
                                         << "WWAN"
                                         << "Phone6";
    QTest::newRow("414x736 phone, no report") << "phone:414x736"
                                              << ""
                                              << "Phone6P";
    // The landscape 480x320 phone sends the same model as the 320x480 one. 375x812 and the pad
    // send no model_sdk_int at all.
    QTest::newRow("landscape 480x320 phone") << "phone:480x320"
                                             << "Not available"
                                             << "Phone4s";
    QTest::newRow("no idiom 320x480") << "none:320x480"
                                      << "WiFi"
                                      << "Phone4s";
    QTest::newRow("375x812 phone") << "phone:375x812"
                                   << "WiFi"
                                   << "";
    QTest::newRow("pad") << "pad:768x1024"
                         << "WiFi"
                         << "";
}

void TestLoginPage::signInParametersFollowTheDevice()
{
    QFETCH(QString, device);
    QFETCH(QString, netType);
    QFETCH(QString, model);
    const std::optional<DeviceProfile> profile = DeviceProfile::parse(device);
    QVERIFY(profile);
    DeviceProfile::setCurrent(*profile);
    UserDefaults::standard().setValue(UserDefaults::PushTokenKey, JsonValue(QStringLiteral("reg-1")));

    LoginPage *page = showLogin();
    QVERIFY(page);
    // std::nullopt clears the network type, so no report reaches the sign-in.
    m_env->app()->setNetType(netType.isEmpty() ? std::nullopt : std::optional<QString>(netType));
    QVERIFY(signIn(page, QStringLiteral("13800000000"), QStringLiteral("pa ss")));

    const FixtureServer::ReceivedRequest &request = m_server->lastReceived();
    QCOMPARE(request.serviceMethod, QStringLiteral("shop.login"));
    // Both key lists are sorted and compared whole, so a missing parameter and an extra one both
    // fail the test.
    QStringList keys = {"shop_phone", "password", "push_token", "servicer_type"};
    if (!netType.isEmpty())
        keys << "network_type";
    if (!model.isEmpty())
        keys << "model_sdk_int";
    QStringList sent = request.params.keys();
    sent.sort();
    keys.sort();
    QCOMPARE(sent, keys);
    QCOMPARE(request.params.value(QStringLiteral("shop_phone")).toString(), QStringLiteral("13800000000"));
    QCOMPARE(request.params.value(QStringLiteral("password")).toString(), QStringLiteral("pa ss"));
    QCOMPARE(request.params.value(QStringLiteral("push_token")).toString(), QStringLiteral("reg-1"));
    QCOMPARE(request.params.value(QStringLiteral("servicer_type")).toString(), QStringLiteral("1"));
    if (!netType.isEmpty())
        QCOMPARE(request.params.value(QStringLiteral("network_type")).toString(), netType);
    if (!model.isEmpty())
        QCOMPARE(request.params.value(QStringLiteral("model_sdk_int")).toString(), model);
}

void TestLoginPage::pushTokenRules_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("uploadLater");
    // With no token stored, an empty push_token is sent and the app is flagged to upload a token
    // later. A stored empty string counts as stored, so no later upload is flagged.
    QTest::newRow("none stored") << false << "" << true;
    QTest::newRow("empty text stored") << true << "" << false;
    QTest::newRow("id stored") << true << "160a3797c8" << false;
}

void TestLoginPage::pushTokenRules()
{
    QFETCH(bool, stored);
    QFETCH(QString, token);
    QFETCH(bool, uploadLater);
    if (stored)
        UserDefaults::standard().setValue(UserDefaults::PushTokenKey, JsonValue(token));
    else
        UserDefaults::standard().remove(UserDefaults::PushTokenKey);
    LoginPage *page = showLogin();
    QVERIFY(page);
    // The opposite first, so that the sign-in must write the flag.
    m_env->app()->setIsUpLoadToken(!uploadLater);

    QVERIFY(signIn(page, QStringLiteral("13800000000"), QStringLiteral("secret")));
    const JsonValue sent = m_server->lastReceived().params.value(QStringLiteral("push_token"));
    // push_token is always sent as a string member, also when no token is stored.
    QVERIFY(sent.isString());
    QCOMPARE(sent.toString(), token);
    QCOMPARE(m_env->app()->isUpLoadToken(), uploadLater);
}

void TestLoginPage::registrationIdReachesTheService_data()
{
    QTest::addColumn<bool>("whileSigningIn");
    QTest::newRow("while the sign-in is on its way") << true;
    QTest::newRow("after the sign-in") << false;
}

// On a first start the sign-in has no registration id to send; the one the push kit gives later in
// that run is uploaded once, with the new session, also when it comes before the sign-in's answer.
void TestLoginPage::registrationIdReachesTheService()
{
    QFETCH(bool, whileSigningIn);
    UserDefaults::standard().remove(UserDefaults::PushTokenKey);
    AppDelegate *app = m_env->app();
    // The fake push kit is put into a copy of the app's Platform, and the copy is set back, so the
    // app gets its registration id from the fake.
    auto *push = new FakePushKit(app);
    Platform platform = app->platform();
    platform.push = push;
    app->setPlatform(platform);
    // The answer is held so that, in the first case, the registration id can arrive before it.
    m_server->enqueue(QStringLiteral("shop.login"),
                      FixtureServer::envelopeReply(JsonObject{{"shop_id", "1012"},
                                                              {"shop_session", "f3a9c2d1"},
                                                              {"session_expire_time", "2030-01-01 00:00:00"}})
                          .held());
    LoginPage *page = showLogin();
    QVERIFY(page);
    QVERIFY(signIn(page, QStringLiteral("13800000000"), QStringLiteral("secret")));
    // This is a first start with no stored token, so the sign-in has no registration id to send.
    QCOMPARE(m_server->lastReceived().params.value(QStringLiteral("push_token")).toString(), QString());
    // The id is set on the fake before the delegate callback, so it is already there when the app
    // reacts to the registration.
    const auto registered = [app, push] {
        push->setRegistrationId(QStringLiteral("160a3797c8"));
        app->didRegisterForRemoteNotifications(QByteArrayLiteral("device-token"));
    };
    if (whileSigningIn)
        registered();
    QVERIFY(waitUntil([this] { return m_server->heldCount() == 1; }));
    m_server->releaseHeld();
    Navigator *nav = m_env->window();
    QVERIFY(waitUntil([nav] { return nav->rootKind() == Navigator::RootKind::Home; }));
    if (!whileSigningIn)
        registered();

    // Collects every upload request received so far, so duplicates can be counted.
    const auto uploads = [this] {
        QList<FixtureServer::ReceivedRequest> found;
        for (const FixtureServer::ReceivedRequest &request : m_server->received()) {
            if (request.serviceMethod == u"shop.upload_push_token")
                found.append(request);
        }
        return found;
    };
    QVERIFY(waitUntil([&uploads] { return !uploads().isEmpty(); }));
    // After the first upload comes, waits a little more so that a second upload would also be
    // seen.
    QTest::qWait(100);
    QCOMPARE(uploads().size(), 1);
    const JsonObject params = uploads().constFirst().params;
    QCOMPARE(params.value(QStringLiteral("push_token")).toString(), QStringLiteral("160a3797c8"));
    // shop_id and shop_session come from the sign-in answer, so the upload uses the new session.
    QCOMPARE(params.value(QStringLiteral("shop_id")).toString(), QStringLiteral("1012"));
    QCOMPARE(params.value(QStringLiteral("shop_session")).toString(), QStringLiteral("f3a9c2d1"));
}

void TestLoginPage::successOpensTheHome()
{
    m_server->enqueue(QStringLiteral("shop.login"), FixtureServer::envelopeReply(JsonObject{
                                                        {"shop_id", "12"},
                                                        {"shop_session", "f3a9c2d1"},
                                                        {"session_expire_time", "2030-01-01 00:00:00"}}));
    // An earlier shop's dictionary, already read and kept by the delegate.
    UserDefaults::standard().setValue(UserDefaults::ShopIdKey, JsonValue(QStringLiteral("11")));
    // Saves a dictionary for shop 11, and the delegate reads it and keeps it.
    ShopInfo::save(JsonValue(JsonObject{{"shop_id", "11"}, {"shop_name", "A"}}));
    QVERIFY(m_env->app()->shopInfo());
    QPointer<LoginPage> page = showLogin();
    QVERIFY(page);
    QVERIFY(signIn(page, QStringLiteral("13800000000"), QStringLiteral("secret")));

    Navigator *nav = m_env->window();
    QVERIFY(waitUntil([nav] { return nav->rootKind() == Navigator::RootKind::Home; }));
    // The home has one stack per tab, for sending orders, listing orders and settings, with the
    // first tab selected.
    QCOMPARE(nav->stackCount(), 3);
    QCOMPARE(nav->stack(0).constFirst()->className(), QStringLiteral("KmrSendOrderPage"));
    QCOMPARE(nav->stack(1).constFirst()->className(), QStringLiteral("KmrListOrderPage"));
    QCOMPARE(nav->stack(2).constFirst()->className(), QStringLiteral("KmrSettingPage"));
    QCOMPARE(nav->selectedTab(), 0);
    QCOMPARE(NSUtil::shop_Session(), QStringLiteral("f3a9c2d1"));
    // The new shop does not see the earlier one's dictionary.
    QVERIFY(!m_env->app()->shopInfo());
    QVERIFY(ToastService::instance()->texts().isEmpty());
    // The sign-in screen went with its root.
    QVERIFY(waitUntil([&page] { return page.isNull(); }));
}

void TestLoginPage::answerWithoutSessionStaysOnSignIn_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("staleSession"); // left stored by an earlier sign-in
    // The cases cover a missing session, an empty session, null data and an empty body. With a
    // stale session already stored, the test also checks that the stored session does not take the
    // screen on.
    QTest::newRow("no session member") << FixtureServer::envelope(JsonObject{{"shop_id", "12"}}) << "";
    QTest::newRow("empty session") << FixtureServer::envelope(
                                          JsonObject{{"shop_id", "12"}, {"shop_session", ""}})
                                   << "";
    QTest::newRow("null data") << FixtureServer::envelope(JsonValue(nullptr)) << "";
    QTest::newRow("no session, stale one stored")
        << FixtureServer::envelope(JsonObject{{"shop_id", "12"}}) << "old-session";
    QTest::newRow("empty answer, stale one stored") << QByteArray() << "old-session";
}

void TestLoginPage::answerWithoutSessionStaysOnSignIn()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, staleSession);
    if (!staleSession.isEmpty())
        UserDefaults::standard().setValue(UserDefaults::ShopSessionKey, JsonValue(staleSession));
    m_server->enqueue(QStringLiteral("shop.login"), FixtureServer::Reply(200, body));
    QPointer<LoginPage> page = showLogin();
    QVERIFY(page);
    QVERIFY(signIn(page, QStringLiteral("13800000000"), QStringLiteral("secret")));

    QVERIFY(waitUntil([&page] { return !page->HUD(); }));
    QTest::qWait(50);
    QVERIFY(page);
    QCOMPARE(m_env->window()->rootKind(), Navigator::RootKind::SignIn);
    QCOMPARE(m_env->window()->topScreen(), page.data());
    // Each of these answers gives exactly one toast, the generic NothingText.
    QCOMPARE(ToastService::instance()->texts(), QStringList{ToastService::NothingText});
    QCOMPARE(page->textName(), QStringLiteral("13800000000"));
    QCOMPARE(page->textPwd(), QStringLiteral("secret"));
}

void TestLoginPage::failureKeepsTheScreen_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("toast"); // "" for any text
    QTest::newRow("server message") << 200
                                    << FixtureServer::envelope(JsonValue(nullptr), 10001,
                                                               QStringLiteral("用户名或密码错误"))
                                    << "用户名或密码错误";
    QTest::newRow("markup message") << 200
                                    << FixtureServer::envelope(JsonValue(nullptr), 10001,
                                                               QStringLiteral("<b>密码错误</b>"))
                                    << "<b>密码错误</b>";
    // The HTML error page has no fixed message, so any non-empty toast is accepted.
    QTest::newRow("server error page") << 500 << QByteArray("<html><body>down</body></html>") << "";
}

void TestLoginPage::failureKeepsTheScreen()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, toast);
    m_server->enqueue(QStringLiteral("shop.login"), FixtureServer::Reply(status, body));
    QPointer<LoginPage> page = showLogin();
    QVERIFY(page);
    QVERIFY(signIn(page, QStringLiteral("13800000000"), QStringLiteral("secret")));

    QVERIFY(waitUntil([&page] { return !page->HUD(); }));
    const QStringList toasts = ToastService::instance()->texts();
    QCOMPARE(toasts.size(), 1);
    if (!toast.isEmpty())
        QCOMPARE(toasts.constFirst(), toast);
    QVERIFY(!toasts.constFirst().isEmpty());
    // The failure toast is shown for 2 seconds.
    QCOMPARE(ToastService::instance()->history().constFirst().seconds, 2.0);
    QCOMPARE(m_env->window()->rootKind(), Navigator::RootKind::SignIn);
    QCOMPARE(m_env->window()->topScreen(), page.data());
    QCOMPARE(page->textName(), QStringLiteral("13800000000"));
    QCOMPARE(page->textPwd(), QStringLiteral("secret"));
    // None of these failures raises the relogin alert; only the session codes below do.
    QVERIFY(!AlertViewUtil::sharedManager()->alertView()->isVisible());
}

void TestLoginPage::sessionErrorRaisesTheReloginAlert_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("alert");
    // Each code is paired with the alert text the base controller must show. The answer's own
    // message is not the one shown.
    QTest::newRow("20026") << 20026 << KmrBaseController::SessionExpiredText;
    QTest::newRow("20027") << 20027 << KmrBaseController::SignedInElsewhereText;
}

void TestLoginPage::sessionErrorRaisesTheReloginAlert()
{
    QFETCH(int, code);
    QFETCH(QString, alert);
    m_server->enqueue(QStringLiteral("shop.login"),
                      FixtureServer::envelopeReply(JsonValue(nullptr), code, QStringLiteral("会话无效")));
    QPointer<LoginPage> page = showLogin();
    QVERIFY(page);
    QVERIFY(signIn(page, QStringLiteral("13800000000"), QStringLiteral("secret")));

    AlertModel *relogin = AlertViewUtil::sharedManager()->alertView();
    QVERIFY(waitUntil([relogin] { return relogin->isVisible(); }));
    QCOMPARE(relogin->message(), alert);
    QVERIFY(!page->HUD());
    // These codes raise the alert instead of a toast, and the screen and its password field stay
    // as they were.
    QVERIFY(ToastService::instance()->texts().isEmpty());
    QCOMPARE(m_env->window()->topScreen(), page.data());
    QCOMPARE(page->textPwd(), QStringLiteral("secret"));
}

void TestLoginPage::introPagesShowOnce()
{
    // Without the key, this sign-in screen is the first start's.
    UserDefaults::standard().remove(UserDefaults::IsFirstStartKey);
    LoginPage *first = showLogin();
    QVERIFY(first);
    QVERIFY(first->introVisible());
    // Stored while the pages are still on show, and on disk.
    QCOMPARE(UserDefaults::standard().value(UserDefaults::IsFirstStartKey).toString(), QStringLiteral("111"));
    // A second UserDefaults opened on the same file reads the value, so it was written to disk and
    // not only kept in memory.
    UserDefaults reread(UserDefaults::standard().fileName());
    QCOMPARE(reread.value(UserDefaults::IsFirstStartKey).toString(), QStringLiteral("111"));
    // The screen itself is set up underneath: white, no bar, its button made.
    QCOMPARE(first->backgroundColor(), QColor(Qt::white));
    QVERIFY(first->navigationBarHidden());
    QVERIFY(first->btnClick());
    QVERIFY(first->hasHUD());

    first->dismissIntro();
    QVERIFY(!first->introVisible());

    // The key is now set, so a newly made sign-in screen no longer shows the intro pages.
    LoginPage *second = showLogin();
    QVERIFY(second);
    QVERIFY(second != first);
    QVERIFY(!second->introVisible());
}

void TestLoginPage::contentFramesBySizeClass_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QRectF>("logo");
    QTest::addColumn<QRectF>("name");
    QTest::addColumn<QRectF>("line2");
    QTest::addColumn<QRectF>("button");
    QTest::addColumn<QRectF>("registerLink");
    QTest::addColumn<QRectF>("forgetLink");
    // The logo and button are centred: (320-84)/2 = 118, (375-84)/2 = 145.5 and (768-84)/2 = 342
    // for the logo, and (320-240)/2 = 40, (375-284)/2 = 45.5 and (768-284)/2 = 242 for the button.
    // The name field keeps equal side margins: 320-2*30 = 260, 375-2*28 = 319 and 768-2*28 = 712.
    QTest::newRow("small 320x480") << "phone:320x480" << QRectF(118, 50, 84, 38) << QRectF(30, 142, 260, 37)
                                   << QRectF(30, 246, 260, 1) << QRectF(40, 300, 240, 35)
                                   << QRectF(255, 425, 50, 60) << QRectF(15, 425, 80, 60);
    QTest::newRow("large 375x667") << "phone:375x667" << QRectF(145.5, 70, 84, 38) << QRectF(28, 166, 319, 42)
                                   << QRectF(28, 296, 319, 1) << QRectF(45.5, 380, 284, 40)
                                   << QRectF(312, 614, 50, 60) << QRectF(14, 614, 80, 60);
    QTest::newRow("pad 768x1024") << "pad:768x1024" << QRectF(342, 70, 84, 38) << QRectF(28, 166, 712, 42)
                                  << QRectF(28, 296, 712, 1) << QRectF(242, 380, 284, 40)
                                  << QRectF(705, 971, 50, 60) << QRectF(14, 971, 80, 60);
}

void TestLoginPage::contentFramesBySizeClass()
{
    QFETCH(QString, device);
    QFETCH(QRectF, logo);
    QFETCH(QRectF, name);
    QFETCH(QRectF, line2);
    QFETCH(QRectF, button);
    QFETCH(QRectF, registerLink);
    QFETCH(QRectF, forgetLink);
    DeviceProfile::setCurrent(*DeviceProfile::parse(device));
    LoginPage *page = showLogin();
    QVERIFY(page);
    QCOMPARE(page->frames().logo, logo);
    QCOMPARE(page->frames().name, name);
    QCOMPARE(page->frames().line2, line2);
    QCOMPARE(page->btnClick()->frame(), button);
    QCOMPARE(page->btnClick()->title(), QStringLiteral("登录"));
    QCOMPARE(page->frames().registerLink, registerLink);
    QCOMPARE(page->frames().forgetLink, forgetLink);
    // The button signs in.
    page->setTextName(QStringLiteral("13800000000"));
    page->setTextPwd(QStringLiteral("secret"));
    // Tapping the button runs the same sign-in as loginClick, so a request must reach the server.
    page->btnClick()->click();
    QVERIFY(m_server->waitForRequests(1));
}

void TestLoginPage::linksPushTheRegistrationSteps_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("forget");
    QTest::newRow("注册") << true << false;
    QTest::newRow("忘记密码") << true << true;
    QTest::newRow("注册, no registration screen") << false << false;
    QTest::newRow("忘记密码, no registration screen") << false << true;
}

void TestLoginPage::linksPushTheRegistrationSteps()
{
    QFETCH(bool, registered);
    QFETCH(bool, forget);
    // Only when the registration screen is registered by name can either link push it.
    if (registered)
        ScreenRegistry::add<RegisterPage>();
    LoginPage *page = showLogin();
    QVERIFY(page);
    if (forget)
        page->forgetClick();
    else
        page->registerClick();

    NavigationStack *stack = m_env->window()->signInStack();
    QVERIFY(stack);
    if (!registered) {
        // With no registration screen, the tap pushes nothing and the sign-in screen stays on top.
        QCOMPARE(m_env->window()->stack(0).size(), 1);
        QCOMPARE(m_env->window()->topScreen(), page);
        return;
    }
    QCOMPARE(m_env->window()->stack(0).size(), 2);
    auto *pushed = qobject_cast<RegisterPage *>(m_env->window()->topScreen());
    QVERIFY(pushed);
    // The same registration screen serves both links and is told which one was tapped through its
    // which property.
    QCOMPARE(pushed->which, forget ? 1 : 0);
    // The pushed screen shows its bar; back on the sign-in screen the bar is hidden again.
    QVERIFY(!pushed->navigationBarHidden());
    QVERIFY(m_env->window()->pop(false));
    QCOMPARE(m_env->window()->topScreen(), page);
    QVERIFY(page->navigationBarHidden());
}

void TestLoginPage::viewMasksThePassword()
{
    // A first start, so the view shows the intro pages checked below.
    UserDefaults::standard().remove(UserDefaults::IsFirstStartKey);
    LoginPage *page = showLogin();
    QVERIFY(page);
    page->setTextName(QStringLiteral("13800000000"));

    QQmlEngine engine;
    QStringList warnings;
    // Every QML warning is collected, and any warning at all fails the test at its end.
    connect(&engine, &QQmlEngine::warnings, this, [&warnings](const QList<QQmlError> &errors) {
        for (const QQmlError &e : errors)
            warnings.append(e.toString());
    });
    shopAppSetUpEngine(&engine);
    QQmlComponent component(&engine, page->viewUrl());
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(page)}}));
    QVERIFY2(view, qPrintable(component.errorString()));
    auto *item = qobject_cast<QQuickItem *>(view.get());
    QVERIFY(item);
    item->setSize(QSizeF(375, 667));

    auto *pwd = item->findChild<QQuickItem *>(QStringLiteral("textPwd"));
    QVERIFY(pwd);
    QCOMPARE(pwd->property("echoMode").toInt(), 2); // TextInput.Password
    QCOMPARE(pwd->property("placeholderText").toString(), QStringLiteral("请输入密码"));
    auto *name = item->findChild<QQuickItem *>(QStringLiteral("textName"));
    QVERIFY(name);
    QCOMPARE(name->property("echoMode").toInt(), 0);
    QCOMPARE(name->property("text").toString(), QStringLiteral("13800000000"));
    // The name field takes only dialable characters.
    QCOMPARE(name->property("inputMethodHints").toInt(), int(Qt::ImhDialableCharactersOnly));

    // The intro pages are up on the first start and go when the screen says so.
    auto *intro = item->findChild<QQuickItem *>(QStringLiteral("introPages"));
    QVERIFY(intro);
    // Waits for the opacity to reach 1, so that any fade-in has finished.
    QVERIFY(waitUntil([intro] { return intro->opacity() == 1.0; }));
    auto *pages = intro->property("item").value<QQuickItem *>();
    QVERIFY(pages);
    QCOMPARE(pages->property("pages").toStringList(), QStringList({"yindao1", "yindao2"}));
    page->dismissIntro();
    QVERIFY(waitUntil([intro] { return !intro->isVisible(); }));
    // Once gone they are not kept.
    QVERIFY(waitUntil([intro] { return !intro->property("item").value<QQuickItem *>(); }));
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TestLoginPage::signInWithTheSandboxDemoShop()
{
    SandboxOptions options;
    options.config = Config::defaults();
    // The lowest libsodium password-hash limits keep hashing the demo password fast in a test.
    options.hashOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
    options.hashMemLimit = crypto_pwhash_MEMLIMIT_MIN;
    options.log = [](const QString &) {};
    SandboxServer sandbox(options);
    // Port 0 lets the system choose the port; the check expects a nonzero result on success.
    QVERIFY2(sandbox.start(0) != 0, qPrintable(sandbox.errorText()));
    Config config = Config::defaults();
    config.endpoint = sandbox.endpoint();
    Config::setCurrent(config);

    LoginPage *page = showLogin();
    QVERIFY(page);
    page->setTextName(SandboxService::DemoPhone);
    page->setTextPwd(options.demoPassword);
    page->loginClick();

    Navigator *nav = m_env->window();
    QVERIFY(waitUntil([nav] { return nav->rootKind() == Navigator::RootKind::Home; }));
    QCOMPARE(nav->stackCount(), 3);
    QCOMPARE(nav->stack(0).constFirst()->className(), QStringLiteral("KmrSendOrderPage"));
    QCOMPARE(nav->stack(1).constFirst()->className(), QStringLiteral("KmrListOrderPage"));
    QCOMPARE(nav->stack(2).constFirst()->className(), QStringLiteral("KmrSettingPage"));
    QVERIFY(!NSUtil::shop_Session().isEmpty());
    QVERIFY(!NSUtil::shop_Id().isEmpty());
}

void TestLoginPage::viewTakesNoTapsWhileBusy()
{
    // The answer is held so the HUD stays up while taps are tried. Its data has no session, so
    // after release the screen stays on sign-in.
    m_server->enqueue(QStringLiteral("shop.login"),
                      FixtureServer::envelopeReply(JsonObject{{"shop_id", "12"}}).held());
    LoginPage *page = showLogin();
    QVERIFY(page);
    page->setTextName(QStringLiteral("13800000000"));
    page->setTextPwd(QStringLiteral("secret"));

    QQmlEngine engine;
    shopAppSetUpEngine(&engine);
    QQmlComponent component(&engine, page->viewUrl());
    auto window = std::make_unique<QQuickWindow>();
    window->resize(375, 667);
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(page)}}));
    auto *item = qobject_cast<QQuickItem *>(view.get());
    QVERIFY2(item, qPrintable(component.errorString()));
    item->setParentItem(window->contentItem());
    item->setSize(QSizeF(375, 667));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // A tap on "登录" signs in; while the indicator is up the next taps reach nothing.
    const QPoint button = page->btnClick()->frame().center().toPoint();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, button);
    QVERIFY(m_server->waitForRequests(1));
    QVERIFY(page->HUD());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, button);
    // A second tap on the button and a tap on the register link while the HUD is up must send
    // nothing and push nothing.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, page->frames().registerLink.center().toPoint());
    QTest::qWait(200);
    QCOMPARE(m_server->receivedCount(), 1);
    QCOMPARE(m_env->window()->stack(0).size(), 1);

    // The answer ends the indicator; taps reach the screen again.
    m_server->releaseHeld();
    QVERIFY(waitUntil([page] { return !page->HUD(); }));
    // A reply is queued before the next tap, so the next request is answered.
    m_server->enqueue(QStringLiteral("shop.login"),
                      FixtureServer::envelopeReply(JsonObject{{"shop_id", "12"}}));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, button);
    QVERIFY(m_server->waitForRequests(2));

    // The window's textures go with deferred deletions.
    view.reset();
    window.reset();
    AppTestEnv::flushDeletions();
}

void TestLoginPage::quickTapsSendOneSignIn()
{
    SandboxServer sandbox(testOptions());
    QVERIFY2(sandbox.start(0) != 0, qPrintable(sandbox.errorText()));
    Config config = Config::defaults();
    config.endpoint = sandbox.endpoint();
    Config::setCurrent(config);
    // The sandbox holds back each of the next 3 shop.login answers by 400 ms. The three taps, 30
    // ms apart, all come while the first answer is still held back.
    QVERIFY(simCall(sandbox, QStringLiteral("/sim/delay"),
                    JsonObject{{"method", "shop.login"}, {"delay_ms", 400}, {"count", 3}})
                .isObject());

    LoginPage *page = showLogin();
    QVERIFY(page);
    page->setTextName(SandboxService::DemoPhone);
    page->setTextPwd(testOptions().demoPassword);
    for (int i = 0; i < 3; ++i) {
        page->loginClick();
        QTest::qWait(30);
    }
    Navigator *nav = m_env->window();
    QVERIFY(waitUntil([nav] { return nav->rootKind() == Navigator::RootKind::Home; }));

    const JsonValue state = simCall(sandbox, QStringLiteral("/sim/state"), std::nullopt);
    // Counts the sandbox's recorded shop.login calls, which must come to exactly one.
    int signIns = 0;
    for (const JsonValue &call : state["calls"].toArray())
        signIns += call["method"].text() == QLatin1String("shop.login") ? 1 : 0;
    QCOMPARE(signIns, 1);

    // The stored session is the service's current one.
    RecordingDelegate delegate;
    // This request uses the stored shop id and session, and the recording delegate records its one
    // callback. Success means the service still accepts the stored session.
    auto request =
        makeOperation<ShopInfoOperation>(&delegate, RequestParams::shopGet(RequestParams::IdSource::Stored));
    request->executeOp();
    QVERIFY(waitUntil([&request] { return !request->isRunning(); }));
    QCOMPARE(delegate.calls.size(), 1);
    QCOMPARE(delegate.calls.constFirst().kind, RecordingDelegate::Kind::Success);
}

QTEST_MAIN(TestLoginPage)
#include "tst_loginpage.moc"
