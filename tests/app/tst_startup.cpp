// The program's launch around the application delegate's: the first screen decided from a
// credential store that answers later, the window shown only with that screen in place, and the
// network information backend loaded after the first frame; the first screen's requests go out only
// once the launch has believed the network reachable.

#include "apptestenv.h"
#include "desktopmapmanager.h"
#include "fake_platform.h"
#include "fake_secretservice.h"
#include "mapmanager.h"
#include "platform.h"
#include "qvoperation.h"
#include "reachability.h"
#include "secretstore.h"
#include "shopcentre.h"
#include "shoporders.h"
#include "startup.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstScreenWaitsForTheStore_data();
    void firstScreenWaitsForTheStore();
    void launchScreenShowsWhileTheStoreKeepsTheLaunchWaiting();
    void networkBackendLoadsAfterTheFirstFrame();
    void homeRequestsGoOutAfterTheLaunch();

private:
    std::unique_ptr<AppTestEnv> m_env;
    std::unique_ptr<FakePlatform> m_platform;
};

void TestStartup::initTestCase()
{
    shopAppInit();
    shopOrdersInit();
    shopCentreInit();
}

void TestStartup::init()
{
    m_env = std::make_unique<AppTestEnv>();
    m_platform = std::make_unique<FakePlatform>();
    ReachabilityMonitor::setShared(&m_env->reachability);
    m_env->app()->setPlatform(m_platform->platform());
}

void TestStartup::cleanup()
{
    SecretStore::setCurrent(nullptr);
    m_env.reset();
    m_platform.reset();
}

// The session comes from the secret service's late answer, or from the sealed file when the service
// is absent; the store answers only after the program has started its launch.
void TestStartup::firstScreenWaitsForTheStore_data()
{
    QTest::addColumn<bool>("serviceAbsent");
    QTest::addColumn<QString>("session");
    QTest::addColumn<Navigator::RootKind>("first");
    QTest::newRow("service holds a session") << false << "session-abc" << Navigator::RootKind::Home;
    QTest::newRow("service holds an empty session") << false << "" << Navigator::RootKind::SignIn;
    QTest::newRow("service holds none") << false << QString() << Navigator::RootKind::SignIn;
    QTest::newRow("service absent, file holds one") << true << "session-abc" << Navigator::RootKind::Home;
    QTest::newRow("service absent, file holds none") << true << QString() << Navigator::RootKind::SignIn;
}

void TestStartup::firstScreenWaitsForTheStore()
{
    QFETCH(bool, serviceAbsent);
    QFETCH(QString, session);
    QFETCH(Navigator::RootKind, first);
    const QString fileDir = m_env->state.filePath(QStringLiteral("credentials"));
    auto fake = std::make_unique<FakeSecretService>();
    FakeSecretService *service = fake.get();
    service->holdReads = true;
    if (serviceAbsent) {
        service->probeStatus = SecretService::Status::Absent;
        if (!session.isNull())
            SealedFileSecretStore(fileDir).setValue(UserDefaults::ShopSessionKey,
                                                    QStringLiteral("[\"%1\"]").arg(session));
    } else if (!session.isNull()) {
        service->entry = KeychainSecretStore::encodeEntry(
            {{UserDefaults::ShopSessionKey, QStringLiteral("[\"%1\"]").arg(session)}});
    }
    KeychainSecretStore store(std::move(fake), fileDir);
    SecretStore::setCurrent(&store);

    QQuickWindow window;
    Startup startup(m_env->app(), &store);
    startup.setLaunchScreenDelay(60000); // the wait below stays short of it
    QSignalSpy launched(&startup, &Startup::launched);
    QSignalSpy firstFrame(&startup, &Startup::firstFrameShown);
    QSignalSpy launchScreen(m_env->window(), &Navigator::launchScreenChanged);
    startup.start(&window);
    if (!serviceAbsent) {
        QVERIFY(waitUntil([&] { return service->heldReads() == 1; }));
        QTest::qWait(50);
        // Nothing is decided and nothing is shown while the service has not answered.
        QVERIFY(!startup.hasLaunched());
        QCOMPARE(m_env->window()->rootKind(), Navigator::RootKind::None);
        QVERIFY(!window.isVisible());
        service->releaseReads();
    }
    QVERIFY(waitUntil([&] { return !launched.isEmpty(); }));
    QCOMPARE(m_env->window()->rootKind(), first);
    QVERIFY(window.isVisible());
    QVERIFY(waitUntil([&] { return !firstFrame.isEmpty(); }));
    QCOMPARE(launched.size(), 1);
    QCOMPARE(m_env->window()->rootKind(), first);
    QVERIFY(launchScreen.isEmpty());
}

// A service that keeps the launch waiting (hung, or its unlock prompt unanswered): after a moment
// the window shows the launch screen instead of nothing, and the first screen once the store answers.
void TestStartup::launchScreenShowsWhileTheStoreKeepsTheLaunchWaiting()
{
    auto fake = std::make_unique<FakeSecretService>();
    FakeSecretService *service = fake.get();
    service->holdReads = true;
    service->entry = KeychainSecretStore::encodeEntry(
        {{UserDefaults::ShopSessionKey, QStringLiteral("[\"session-abc\"]")}});
    KeychainSecretStore store(std::move(fake), m_env->state.filePath(QStringLiteral("credentials")));
    SecretStore::setCurrent(&store);

    QQuickWindow window;
    Startup startup(m_env->app(), &store);
    startup.setLaunchScreenDelay(20);
    QSignalSpy firstFrame(&startup, &Startup::firstFrameShown);
    startup.start(&window);
    Navigator *navigator = m_env->window();
    QVERIFY(waitUntil([&] { return navigator->launchScreenShown() && window.isVisible(); }));
    QVERIFY(!startup.hasLaunched());
    QCOMPARE(navigator->rootKind(), Navigator::RootKind::None);
    QVERIFY(firstFrame.isEmpty());

    QVERIFY(waitUntil([&] { return service->heldReads() == 1; }));
    service->releaseReads(); // unlocked at last
    QVERIFY(waitUntil([&] { return startup.hasLaunched(); }));
    QCOMPARE(navigator->rootKind(), Navigator::RootKind::Home);
    QVERIFY(!navigator->launchScreenShown());
    QVERIFY(navigator->rootScreen()->isOnShow());
    QVERIFY(waitUntil([&] { return !firstFrame.isEmpty(); }));
}

// The monitor the first screen starts reports only once the first frame is done.
void TestStartup::networkBackendLoadsAfterTheFirstFrame()
{
    DesktopReachability monitor;
    ReachabilityMonitor::setShared(&monitor);
    Platform platform = m_platform->platform();
    platform.reachability = &monitor;
    m_env->app()->setPlatform(platform);
    QSignalSpy reports(&monitor, &ReachabilityMonitor::reachabilityChanged);
    bool reportedBeforeTheFrame = false;

    MemorySecretStore store;
    QQuickWindow window;
    Startup startup(m_env->app(), &store);
    connect(
        &window, &QQuickWindow::frameSwapped, this, [&] { reportedBeforeTheFrame = !reports.isEmpty(); },
        Qt::SingleShotConnection);
    QSignalSpy firstFrame(&startup, &Startup::firstFrameShown);
    startup.start(&window);
    QCOMPARE(m_env->window()->rootKind(), Navigator::RootKind::SignIn); // a ready store: at once
    QVERIFY(waitUntil([&] { return !firstFrame.isEmpty(); }));
    QVERIFY(!reportedBeforeTheFrame);
    // The backend loaded after the frame gives the first report (it may already be in).
    QVERIFY(waitUntil([&] { return !reports.isEmpty(); }));
    ReachabilityMonitor::setShared(&m_env->reachability);
}

// A stored session opens the home, whose sending tab asks the service for the shop and starts the
// device location as it appears. The delegate believes the network reachable only at the end of its
// launch: the tab must appear after that, or its first request fails at once with the no-network
// toast. The positioning source is looked for after the first frame.
void TestStartup::homeRequestsGoOutAfterTheLaunch()
{
    m_env.reset();
    ServerTestEnv env;
    MapOptions mapOptions;
    mapOptions.nmeaFile = QStringLiteral(SOURCE_ROOT "/tests/platform/fixtures/nmea_walk.nmea");
    mapOptions.useSystemPosition = false;
    DesktopMapManager map(mapOptions);
    Platform platform = m_platform->platform();
    platform.map = &map;
    env.app()->setPlatform(platform);
    env.app()->setHasNet(false); // as a fresh start has it
    ServerTestEnv::storeShopIds();
    env.server.setDefaultReply(FixtureServer::envelopeReply(JsonObject()));

    MemorySecretStore store;
    QQuickWindow window;
    Startup startup(env.app(), &store);
    QSignalSpy firstFrame(&startup, &Startup::firstFrameShown);
    bool appearedBeforeShow = false;
    connect(env.window(), &Navigator::rootChanged, this, [&] {
        if (ViewController *root = env.window()->rootScreen())
            appearedBeforeShow = root->isOnShow() && !window.isVisible();
    });
    bool locatedBeforeTheFrame = true;
    connect(
        &window, &QQuickWindow::frameSwapped, this,
        [&] { locatedBeforeTheFrame = env.app()->lan().has_value(); }, Qt::SingleShotConnection);
    startup.start(&window);
    QCOMPARE(env.window()->rootKind(), Navigator::RootKind::Home);
    QVERIFY(!appearedBeforeShow);
    QVERIFY(env.window()->rootScreen()->isOnShow());
    QVERIFY(waitUntil([&] { return !firstFrame.isEmpty(); }));
    QStringList methods;
    const bool asked = waitUntil([&] {
        methods.clear();
        for (const FixtureServer::ReceivedRequest &request : env.server.received())
            methods.append(request.serviceMethod);
        return methods.contains(QStringLiteral("shop.get"));
    });
    QVERIFY2(asked, qPrintable(methods.join(u',')));
    QVERIFY2(!ToastService::instance()->texts().contains(QvOperation::NoNetworkText),
             qPrintable(ToastService::instance()->texts().join(u',')));
    QVERIFY(!locatedBeforeTheFrame);
    QVERIFY(waitUntil([&] { return env.app()->lan().has_value(); }));
    QVERIFY(waitUntil([] { return QvOperation::runningCount() == 0; }));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
