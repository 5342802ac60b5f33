#pragma once

// What every application-frame test starts from: a fresh application delegate, isolated stored state
// (a temporary user-defaults file with an in-memory credential store), a fake reachability monitor as
// the shared one, the default phone profile, an empty toast history and fresh shared alerts.

#include "alertviewutil.h"
#include "appdelegate.h"
#include "config.h"
#include "deviceprofile.h"
#include "dialalertutil.h"
#include "fake_reachability.h"
#include "fixtureserver.h"
#include "isolatedstate.h"
#include "kmrbasecontroller.h"
#include "messagealertutil.h"
#include "navigator.h"
#include "qvoperation.h"
#include "screenregistry.h"
#include "shopapp.h"
#include "toastservice.h"
#include "userdefaults.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>

// Stands in for a tab root whose own requests would reach the test's server: it keeps the role (and
// so the root's place and flags) but asks nothing.
class QuietTabRoot : public KmrBaseController
{
public:
    explicit QuietTabRoot(ScreenRole role) { setRole(role); }
};

// Registers quiet stand-ins under the tab roots' names: the sending and order-list tabs, and the
// settings tab too unless the test is about it. Call after the screen libraries registered theirs.
inline void useQuietTabRoots(bool settingsTabToo)
{
    ScreenRegistry::add(QStringLiteral("KmrSendOrderPage"),
                        [] { return new QuietTabRoot(ScreenRole::SendTab); });
    ScreenRegistry::add(QStringLiteral("KmrListOrderPage"),
                        [] { return new QuietTabRoot(ScreenRole::OrderListTab); });
    if (settingsTabToo)
        ScreenRegistry::add(QStringLiteral("KmrSettingPage"),
                            [] { return new QuietTabRoot(ScreenRole::SettingsTab); });
}

class AppTestEnv
{
public:
    AppTestEnv()
    {
        shopAppInit();
        ReachabilityMonitor::setShared(&reachability);
        DeviceProfile::reset();
        ToastService::reset();
        AlertViewUtil::reset();
        MessageAlertUtil::reset();
        DialAlertUtil::reset();
        AppDelegate::reset();
    }

    ~AppTestEnv()
    {
        AppDelegate::reset();
        AlertViewUtil::reset();
        MessageAlertUtil::reset();
        DialAlertUtil::reset();
        ToastService::reset();
        flushDeletions();
        ReachabilityMonitor::setShared(nullptr);
        DeviceProfile::reset();
    }

    AppTestEnv(const AppTestEnv &) = delete;
    AppTestEnv &operator=(const AppTestEnv &) = delete;

    AppDelegate *app() const { return AppDelegate::appDeg(); }
    Navigator *window() const { return AppDelegate::appDeg()->window(); }

    // Runs the event loop until the queued deletions of retired screens are done.
    static void flushDeletions()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    IsolatedState state;
    FakeReachability reachability;
};

// The application frame talking to a loopback fixture server: the configured endpoint points at the
// server while the object lives, and the network is reachable.
class ServerTestEnv : public AppTestEnv
{
public:
    ServerTestEnv() : m_saved(Config::current())
    {
        useEndpoint(server.url());
        app()->setHasNet(true);
    }
    ~ServerTestEnv()
    {
        // Requests the test's last step started get their answers from the server while it still
        // runs: a transfer still open when the application ends leaves the network thread's
        // objects unfreed, which the leak checker then reports.
        waitUntil([] { return QvOperation::runningCount() == 0; }, 5000);
        Config::setCurrent(m_saved);
    }

    // Points the endpoint elsewhere (a sandbox service) until the object goes.
    void useEndpoint(const QUrl &url)
    {
        Config config = m_saved;
        config.endpoint = url;
        Config::setCurrent(config);
    }
    // Stores a signed-in shop's ids ("7", "s7").
    static void storeShopIds()
    {
        UserDefaults::standard().setValue(UserDefaults::ShopIdKey, JsonValue(QStringLiteral("7")));
        UserDefaults::standard().setValue(UserDefaults::ShopSessionKey, JsonValue(QStringLiteral("s7")));
    }

    FixtureServer server;

private:
    Config m_saved;
};

// A screen that writes its lifecycle hooks into a shared log as "<objectName>.<hook>".
class LoggingScreen : public KmrBaseController
{
public:
    LoggingScreen(const QString &name, QStringList *log) : m_log(log) { setObjectName(name); }

    void viewDidLoad() override
    {
        record(QStringLiteral("load"));
        KmrBaseController::viewDidLoad();
    }
    void viewWillAppear(bool animated) override
    {
        record(QStringLiteral("willAppear"));
        KmrBaseController::viewWillAppear(animated);
    }
    void viewDidAppear(bool animated) override
    {
        record(QStringLiteral("didAppear"));
        KmrBaseController::viewDidAppear(animated);
    }
    void viewWillDisappear(bool animated) override
    {
        record(QStringLiteral("willDisappear"));
        KmrBaseController::viewWillDisappear(animated);
    }
    void viewDidDisappear(bool animated) override
    {
        record(QStringLiteral("didDisappear"));
        KmrBaseController::viewDidDisappear(animated);
    }
    void didReceiveMemoryWarning() override
    {
        record(QStringLiteral("memoryWarning"));
        KmrBaseController::didReceiveMemoryWarning();
    }

private:
    void record(const QString &hook)
    {
        if (m_log)
            m_log->append(objectName() + QLatin1Char('.') + hook);
    }

    QStringList *m_log;
};
