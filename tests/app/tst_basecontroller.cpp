// The screen and view bases: load and appear steps by screen class, the screens that skip the
// load steps, the reachability watch, the failure and session-error callbacks, the button factories.

#include "apptestenv.h"
#include "buttons.h"
#include "fake_pushkit.h"
#include "fake_routetable.h"
#include "kmrlayout.h"
#include "kmruiview.h"
#include "navigationstack.h"
#include "nsutil.h"
#include "operations.h"
#include "recordingdelegate.h"
#include "requestparams.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPointer>
#include <QtTest>

namespace {
// A screen of a given role, as the six singled-out screens declare theirs; a subclass keeps it.
class RoleScreen : public KmrBaseController
{
    Q_OBJECT
public:
    explicit RoleScreen(ScreenRole role) { setRole(role); }
};
class SubRoleScreen : public RoleScreen
{
    Q_OBJECT
public:
    using RoleScreen::RoleScreen;
};

// A screen that sets itself up without the base's load steps, and records its failures.
class OwnLoadScreen : public KmrBaseController
{
    Q_OBJECT
public:
    void viewDidLoad() override { ownLoad = true; }
    bool ownLoad = false;
};

// Records what reaches opFail after the base has run.
class FailRecordingScreen : public KmrBaseController
{
    Q_OBJECT
public:
    void opFail(const std::optional<QString> &message) override
    {
        failures.append(message);
        KmrBaseController::opFail(message);
    }
    QList<std::optional<QString>> failures;
};

class FailRecordingView : public KmrUIView
{
    Q_OBJECT
public:
    using KmrUIView::KmrUIView;
    void opFail(const std::optional<QString> &message) override { failures.append(message); }
    QList<std::optional<QString>> failures;
};

using Factory = std::function<KmrBaseController *()>;
} // namespace
Q_DECLARE_METATYPE(Factory)

class TestBaseController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadStepsByScreenRole_data();
    void loadStepsByScreenRole();
    void backButtonPopsTheScreen();
    void appearStepsRecordTheScreen_data();
    void appearStepsRecordTheScreen();
    void screenWithOwnLoadSkipsTheBaseSteps();
    void reachabilityReportsReachEveryLiveScreen_data();
    void reachabilityReportsReachEveryLiveScreen();
    void requestsFollowTheRouteToTheService_data();
    void requestsFollowTheRouteToTheService();
    void opFailHidesTheIndicatorAndShowsTheMessage_data();
    void opFailHidesTheIndicatorAndShowsTheMessage();
    void sessionErrorsRaiseTheReloginAlert_data();
    void sessionErrorsRaiseTheReloginAlert();
    void barButtons_data();
    void barButtons();
    void actionButtonFactory();

private:
    // The screen pushed over a plain root of the sign-in stack, so that it is loaded and on show.
    template <class T> T *show(T *screen)
    {
        Navigator *nav = m_env->window();
        if (!nav->signInStack())
            nav->setSignInRoot(new KmrBaseController);
        nav->push(screen);
        return screen;
    }

    std::unique_ptr<AppTestEnv> m_env;
};

void TestBaseController::init()
{
    m_env = std::make_unique<AppTestEnv>();
}

void TestBaseController::cleanup()
{
    m_env.reset();
}

void TestBaseController::loadStepsByScreenRole_data()
{
    QTest::addColumn<Factory>("make");
    QTest::addColumn<bool>("greyBackground");
    QTest::addColumn<bool>("backButton");

    auto row = [](const char *name, Factory f, bool grey, bool back) {
        QTest::newRow(name) << f << grey << back;
    };
    row(
        "plain screen", [] { return new KmrBaseController; }, true, true);
    row(
        "sign-in screen", [] { return new RoleScreen(ScreenRole::SignIn); }, false, true);
    row(
        "sign-in subclass", [] { return new SubRoleScreen(ScreenRole::SignIn); }, false, true);
    row(
        "send tab", [] { return new RoleScreen(ScreenRole::SendTab); }, true, false);
    row(
        "list tab", [] { return new RoleScreen(ScreenRole::OrderListTab); }, true, false);
    row(
        "settings tab", [] { return new RoleScreen(ScreenRole::SettingsTab); }, true, false);
    row(
        "settings subclass", [] { return new SubRoleScreen(ScreenRole::SettingsTab); }, true, false);
    row(
        "balance screen", [] { return new RoleScreen(ScreenRole::Balance); }, true, true);
}

void TestBaseController::loadStepsByScreenRole()
{
    QFETCH(Factory, make);
    QFETCH(bool, greyBackground);
    QFETCH(bool, backButton);

    m_env->window()->setSignInRoot(new KmrBaseController);
    const int starts = m_env->reachability.startCount();
    KmrBaseController *screen = make();
    QVERIFY(!screen->hasHUD());
    show(screen);
    QVERIFY(screen->isViewLoaded());
    QVERIFY(screen->hasHUD());
    QCOMPARE(screen->backgroundColor(), greyBackground ? QColor(229, 230, 231) : QColor(Qt::white));
    QCOMPARE(screen->navigationBarImage(), QStringLiteral("status_bar64.png"));
    QCOMPARE(screen->navigationLeft() != nullptr, backButton);
    if (backButton) {
        QVERIFY(screen->navigationLeft()->isImage());
        QCOMPARE(screen->navigationLeft()->image(), QStringLiteral("ic_back.png"));
        QVERIFY(!screen->navigationLeft()->imageSource().isEmpty());
    }
    // The watch on the network started with the screen.
    QCOMPARE(m_env->reachability.startCount(), starts + 1);
}

void TestBaseController::backButtonPopsTheScreen()
{
    QPointer<KmrBaseController> screen = show(new KmrBaseController);
    QCOMPARE(m_env->window()->stack(0).size(), 2);
    screen->navigationLeft()->click();
    QCOMPARE(m_env->window()->stack(0).size(), 1);
    AppTestEnv::flushDeletions();
    QVERIFY(screen.isNull());

    // A screen that put its own left button in place keeps it.
    KmrBaseController *own = show(new KmrBaseController);
    int taps = 0;
    own->setNavigationLeft(QStringLiteral("关闭"), [&taps] { ++taps; });
    own->navigationLeft()->click();
    QCOMPARE(taps, 1);
    QCOMPARE(m_env->window()->stack(0).size(), 2);
}

void TestBaseController::appearStepsRecordTheScreen_data()
{
    QTest::addColumn<Factory>("make");
    // isListPage, isFirstPage, isSetPage, isMessageCenter, isAccountPage
    QTest::addColumn<QList<bool>>("flags");

    auto row = [](const char *name, Factory f, QList<bool> flags) { QTest::newRow(name) << f << flags; };
    row("plain screen", [] { return new KmrBaseController; }, {false, false, false, false, false});
    row("list tab", [] { return new RoleScreen(ScreenRole::OrderListTab); },
        {true, false, false, false, false});
    row("send tab", [] { return new RoleScreen(ScreenRole::SendTab); }, {false, true, false, false, false});
    row("settings subclass", [] { return new SubRoleScreen(ScreenRole::SettingsTab); },
        {false, false, true, false, false});
    row("message centre", [] { return new RoleScreen(ScreenRole::MessageCentre); },
        {false, false, false, true, false});
    row("balance subclass", [] { return new SubRoleScreen(ScreenRole::Balance); },
        {false, false, false, false, true});
    row("screen that skips loading", [] { return new OwnLoadScreen; }, {false, false, false, false, false});
}

void TestBaseController::appearStepsRecordTheScreen()
{
    QFETCH(Factory, make);
    QFETCH(QList<bool>, flags);

    AppDelegate *app = m_env->app();
    // Every flag on beforehand: each appearance writes all five.
    app->setIsListPage(true);
    app->setIsFirstPage(true);
    app->setIsSetPage(true);
    app->setIsMessageCenter(true);
    app->setIsAccountPage(true);
    m_env->window()->setStatusBarHidden(true);

    KmrBaseController *screen = make();
    screen->setNavigationBarHidden(true);
    show(screen);

    QCOMPARE(app->refDelegate(), screen);
    const QList<bool> actual = {app->isListPage(), app->isFirstPage(), app->isSetPage(),
                                app->isMessageCenter(), app->isAccountPage()};
    QCOMPARE(actual, flags);
    QVERIFY(!screen->navigationBarHidden());
    QVERIFY(!m_env->window()->statusBarHidden());
    QVERIFY(m_env->window()->statusBarLight());

    // The screen under it comes back on show on a pop and records itself again.
    m_env->window()->pop();
    QCOMPARE(app->refDelegate(), m_env->window()->topScreen());
    QVERIFY(!app->isListPage() && !app->isFirstPage() && !app->isSetPage() && !app->isMessageCenter() &&
            !app->isAccountPage());
}

void TestBaseController::screenWithOwnLoadSkipsTheBaseSteps()
{
    m_env->reachability.setState(ReachabilityMonitor::NotAvailable);
    auto *screen = new OwnLoadScreen;
    show(screen);
    QVERIFY(screen->ownLoad);
    QVERIFY(!screen->hasHUD());
    screen->setHUD(true);
    QVERIFY(!screen->HUD());
    QCOMPARE(screen->backgroundColor(), QColor(Qt::white));
    QVERIFY(!screen->navigationLeft());
    QVERIFY(screen->navigationBarImage().isEmpty());
    // The root (a plain screen) started the monitor once; this one neither starts nor watches it.
    QCOMPARE(m_env->reachability.startCount(), 1);
    ToastService::reset();
    m_env->reachability.setState(ReachabilityMonitor::NotAvailable);
    for (const ToastRecord &r : ToastService::instance()->history())
        QVERIFY(r.target != screen);
    // The appear steps still ran.
    QCOMPARE(m_env->app()->refDelegate(), screen);
}

void TestBaseController::reachabilityReportsReachEveryLiveScreen_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("WiFi") << ReachabilityMonitor::WiFi << true;
    QTest::newRow("WWAN") << ReachabilityMonitor::WWAN << true;
    QTest::newRow("Not available") << ReachabilityMonitor::NotAvailable << false;
    QTest::newRow("Not initialized") << ReachabilityMonitor::NotInitialized << false;
}

void TestBaseController::reachabilityReportsReachEveryLiveScreen()
{
    QFETCH(QString, state);
    QFETCH(bool, reachable);

    AppDelegate *app = m_env->app();
    app->setHasNet(!reachable);
    m_env->reachability.setState(state);
    m_env->window()->setSignInRoot(new KmrBaseController);
    // The first report comes through the event loop, not inside the load.
    QVERIFY(!app->netType());
    QVERIFY(waitUntil([app] { return app->netType().has_value(); }));
    QCOMPARE(*app->netType(), state);
    QCOMPARE(app->hasNet(), reachable);

    const QString problem = QStringLiteral("网络连接出现问题");
    QCOMPARE(ToastService::instance()->texts(), reachable ? QStringList() : QStringList({problem}));

    // A second screen loads: the report reaches both live screens, each toasting on its own view.
    ToastService::reset();
    KmrBaseController *second = show(new KmrBaseController);
    // The monitor's report is queued; one pass of the event loop delivers it.
    AppTestEnv::flushDeletions();
    if (reachable) {
        QVERIFY(ToastService::instance()->history().isEmpty());
    } else {
        const QList<ToastRecord> toasts = ToastService::instance()->history();
        QCOMPARE(toasts.size(), 2);
        QCOMPARE(toasts.at(0).text, problem);
        QCOMPARE(toasts.at(0).seconds, 2.0);
        QCOMPARE(toasts.at(0).position, QStringLiteral("center"));
        QVERIFY(toasts.at(0).target != toasts.at(1).target);
        // Only the screen on show shows it; the one under it only records it.
        for (const ToastRecord &r : toasts)
            QCOMPARE(r.shown, r.target == second);
    }

    // A popped screen stops watching.
    m_env->window()->pop();
    ToastService::reset();
    m_env->reachability.setState(ReachabilityMonitor::NotAvailable);
    QCOMPARE(ToastService::instance()->history().size(), 1);
    QVERIFY(!app->hasNet());
    m_env->reachability.setState(ReachabilityMonitor::WiFi);
    QVERIFY(app->hasNet());
    QCOMPARE(*app->netType(), ReachabilityMonitor::WiFi);
}

void TestBaseController::requestsFollowTheRouteToTheService_data()
{
    QTest::addColumn<QString>("serviceHost");
    QTest::addColumn<QStringList>("routes"); // the scripted table has no default route
    QTest::addColumn<bool>("sent");
    QTest::newRow("service on this machine") << "127.0.0.1" << QStringList() << true;
    QTest::newRow("service behind a subnet route") << "192.0.2.10" << QStringList{"192.0.2.10"} << true;
    QTest::newRow("no route to the service") << "192.0.2.10" << QStringList() << false;
}

// A laptop without a default route: the desktop monitor over a scripted routing table answers for
// the service's host, and a request goes out or fails at once with the no-network text.
void TestBaseController::requestsFollowTheRouteToTheService()
{
    QFETCH(QString, serviceHost);
    QFETCH(QStringList, routes);
    QFETCH(bool, sent);
    // Only the monitor is told of the remote host; requests go to the loopback fixture server in
    // every row, so nothing ever leaves this machine.
    FixtureServer server;
    const Config saved = Config::current();
    Config config = saved;
    config.endpoint = server.url();
    Config::setCurrent(config);
    const auto restoreConfig = qScopeGuard([&] { Config::setCurrent(saved); });
    QList<QHostAddress> addresses;
    for (const QString &route : routes)
        addresses.append(QHostAddress(route));
    DesktopReachability monitor(new RouteReachabilitySource(serviceHost, new ScriptedRouteTable(false, addresses)));
    monitor.setServiceHost(serviceHost);
    ReachabilityMonitor::setShared(&monitor);
    const auto restoreMonitor = qScopeGuard([this] { ReachabilityMonitor::setShared(&m_env->reachability); });

    AppDelegate *app = m_env->app();
    app->setHasNet(true); // as the launch leaves it
    m_env->window()->setSignInRoot(new KmrBaseController);
    QVERIFY(waitUntil([app] { return app->netType().has_value(); }));
    QCOMPARE(app->hasNet(), sent);

    RecordingDelegate delegate;
    makeOperation<ShopTypeOperation>(&delegate, RequestParams::shopGetType())->executeOp();
    QVERIFY(delegate.waitForCalls());
    if (sent) {
        QCOMPARE(server.receivedCount(), 1);
        QCOMPARE(server.lastReceived().serviceMethod, QStringLiteral("shop.get_type"));
    } else {
        QCOMPARE(server.receivedCount(), 0);
        QCOMPARE(delegate.last().kind, RecordingDelegate::Kind::Fail);
        QCOMPARE(delegate.last().message, std::optional<QString>(QvOperation::NoNetworkText));
    }
}

void TestBaseController::opFailHidesTheIndicatorAndShowsTheMessage_data()
{
    QTest::addColumn<std::optional<QString>>("message");
    QTest::addColumn<QStringList>("toasts");
    QTest::newRow("message") << std::optional<QString>(QStringLiteral("账号或密码错误"))
                             << QStringList({"账号或密码错误"});
    QTest::newRow("markup kept as text") << std::optional<QString>(QStringLiteral("<html><b>500</b></html>"))
                                         << QStringList({"<html><b>500</b></html>"});
    QTest::newRow("nothing") << std::optional<QString>() << QStringList();
}

void TestBaseController::opFailHidesTheIndicatorAndShowsTheMessage()
{
    QFETCH(std::optional<QString>, message);
    QFETCH(QStringList, toasts);

    KmrBaseController *screen = show(new KmrBaseController);
    screen->setHUD(true);
    QVERIFY(screen->HUD());
    screen->opFail(message);
    QVERIFY(!screen->HUD());
    QCOMPARE(ToastService::instance()->texts(), toasts);
    if (!toasts.isEmpty()) {
        const ToastRecord r = ToastService::instance()->history().constLast();
        QCOMPARE(r.target, screen);
        QCOMPARE(r.seconds, 2.0);
        QVERIFY(r.shown);
        QVERIFY(ToastService::instance()->showing());
    }
}

void TestBaseController::sessionErrorsRaiseTheReloginAlert_data()
{
    QTest::addColumn<bool>("onView");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("alertText");

    QTest::newRow("screen 20026") << false << qint64(20026) << QStringLiteral("登录会话过期，请重新登录");
    QTest::newRow("screen 20027") << false << qint64(20027)
                                  << QStringLiteral("您的帐号在别地方登录了,请重新登录");
    QTest::newRow("screen other") << false << qint64(10001) << QString();
    QTest::newRow("view 20026") << true << qint64(20026) << QStringLiteral("登录会话过期,请重新登录");
    QTest::newRow("view 20027") << true << qint64(20027)
                                << QStringLiteral("您的帐号在别地方登录了,请重新登录");
    QTest::newRow("view other") << true << qint64(40001) << QString();
}

void TestBaseController::sessionErrorsRaiseTheReloginAlert()
{
    QFETCH(bool, onView);
    QFETCH(qint64, code);
    QFETCH(QString, alertText);

    // A shop signed in, with its push registration and unseen order notices.
    FakePushKit push;
    Platform platform;
    platform.push = &push;
    AppDelegate *app = m_env->app();
    app->setPlatform(platform);
    UserDefaults::standard().setValue(UserDefaults::ShopSessionKey, JsonValue(QStringLiteral("session-1")));
    UserDefaults::standard().setValue(UserDefaults::PushTokenKey, JsonValue(QStringLiteral("reg-1")));
    app->setBadgeNumber(3);

    auto *screen = show(new FailRecordingScreen);
    auto *view = new FailRecordingView(screen);
    screen->setHUD(true);
    if (onView)
        view->opFailForErrorCode(code);
    else
        screen->opFailForErrorCode(code);

    AlertModel *alert = AlertViewUtil::sharedManager()->alertView();
    QCOMPARE(alert->isVisible(), !alertText.isEmpty());
    if (!alertText.isEmpty()) {
        QCOMPARE(alert->message(), alertText);
        QVERIFY(alert->title().isEmpty());
        QCOMPARE(alert->buttons(), QStringList({"取消", "去登录"}));
        QCOMPARE(alert->shownCount(), 1);
    }
    // Then the failure callback of the one that got the error runs with nothing: no toast.
    const QList<std::optional<QString>> expected = {std::nullopt};
    QCOMPARE(onView ? view->failures : screen->failures, expected);
    QVERIFY((onView ? screen->failures : view->failures).isEmpty());
    QCOMPARE(screen->HUD(), onView);
    QVERIFY(ToastService::instance()->history().isEmpty());

    // A session error stops the shop's notices at once: the registration ends with its stored id,
    // and the unseen count goes. The stored session waits for the shop's answer to the alert.
    const bool ended = !alertText.isEmpty();
    QCOMPARE(push.unregistrations(), ended ? 1 : 0);
    QCOMPARE(UserDefaults::standard().value(UserDefaults::PushTokenKey).isUndefined(), ended);
    QCOMPARE(app->badgeNumber(), ended ? qint64(0) : qint64(3));
    QCOMPARE(NSUtil::shop_Session(), QStringLiteral("session-1"));

    // "取消" closes the alert and leaves the screen on show, but the session is over on the device.
    if (ended) {
        alert->clickedButtonAtIndex(0);
        QVERIFY(!alert->isVisible());
        QCOMPARE(NSUtil::shop_Session(), QString());
        QCOMPARE(m_env->window()->topScreen(), static_cast<ViewController *>(screen));
    }
    app->setPlatform(Platform());
}

void TestBaseController::barButtons_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isImage");
    QTest::newRow("image name") << QStringLiteral("sousuo.png") << true;
    QTest::newRow("title") << QStringLiteral("完成") << false;
    QTest::newRow("png inside a title") << QStringLiteral("png 说明") << false;
}

void TestBaseController::barButtons()
{
    QFETCH(QString, text);
    QFETCH(bool, isImage);

    KmrBaseController *screen = show(new KmrBaseController);
    int taps = 0;
    screen->setNavigationRight(text, [&taps] { ++taps; });
    BarButton *button = screen->navigationRight();
    QVERIFY(button);
    QCOMPARE(button->isImage(), isImage);
    QCOMPARE(button->height(), 22.0);
    if (isImage) {
        QCOMPARE(button->width(), 22.0);
        QCOMPARE(button->image(), text);
        QVERIFY(button->title().isEmpty());
    } else {
        QFont font;
        font.setPixelSize(14);
        QCOMPARE(button->width(), QFontMetricsF(font).horizontalAdvance(text));
        QCOMPARE(button->title(), text);
        QCOMPARE(button->fontSize(), 14);
    }
    button->click();
    QCOMPARE(taps, 1);

    screen->setNavigationRight(QString(), {});
    QVERIFY(!screen->navigationRight());
}

void TestBaseController::actionButtonFactory()
{
    DeviceProfile::setCurrent(*DeviceProfile::parse(QStringLiteral("phone:320x480")));
    KmrBaseController *screen = show(new KmrBaseController);
    KmrUIView view(screen);
    int taps = 0;
    ActionButton *button = screen->buttonString(QStringLiteral("登录"), 100, [&taps] { ++taps; });
    QCOMPARE(button->frame(), QRectF(40, 100, 240, 35));
    QCOMPARE(button->title(), QStringLiteral("登录"));
    button->click();
    QCOMPARE(taps, 1);
    button->setEnabled(false);
    button->click();
    QCOMPARE(taps, 1);

    // The views' factory is the same.
    QCOMPARE(view.buttonString(QStringLiteral("发单"), 100, {})->frame(), QRectF(40, 100, 240, 35));
    DeviceProfile::setCurrent(*DeviceProfile::parse(QStringLiteral("phone:320x568")));
    QCOMPARE(view.buttonString(QStringLiteral("发单"), 100, {})->frame(), QRectF(18, 130, 284, 40));
}

QTEST_MAIN(TestBaseController)
#include "tst_basecontroller.moc"
