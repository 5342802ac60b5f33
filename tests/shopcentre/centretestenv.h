#pragma once

// What every shop-centre screen test starts from: the application frame's test setup, the fake
// platform kits in the application delegate, a signed-in shop in the store, and the endpoint of a
// loopback fixture server.

#include "apptestenv.h"
#include "config.h"
#include "fake_platform.h"
#include "fixtureserver.h"
#include "homepage.h"
#include "jsonvalue.h"
#include "navigationstack.h"
#include "nsutil.h"
#include "operations.h"
#include "qvoperation.h"
#include "recordingdelegate.h"
#include "records.h"
#include "requestparams.h"
#include "sandboxserver.h"
#include "sandboxservice.h"
#include "sandboxtesting.h"
#include "secretstore.h"
#include "shopcentre.h"
#include "shoporders.h"

#include <QtTest>

class CentreTestEnv
{
public:
    CentreTestEnv() : saved(Config::current())
    {
        shopOrdersInit();
        shopCentreInit();
        // The orders library's tab roots would send their own requests to the fixture server.
        useQuietTabRoots(false);
        env = std::make_unique<AppTestEnv>();
        env->app()->setPlatform(platform.platform());
        env->app()->setHasNet(true);
        useEndpoint(server.url());
        signIn(QStringLiteral("12"), QStringLiteral("session-12"));
    }
    ~CentreTestEnv()
    {
        // Requests still on their way keep themselves alive: let them end first (held answers are
        // let go), however slowly a loaded machine answers.
        waitUntil([this] {
            server.releaseHeld();
            return QvOperation::runningCount() == 0;
        });
        env.reset();
        Config::setCurrent(saved);
    }

    void useEndpoint(const QUrl &endpoint)
    {
        Config config = saved;
        config.endpoint = endpoint;
        Config::setCurrent(config);
    }

    // The stored sign-in state of a shop (its id stored as a number, as the service gives it).
    static void signIn(const QString &shopId, const QString &session)
    {
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setValue(UserDefaults::ShopIdKey, JsonValue::fromNumberText(shopId));
        defaults.setValue(UserDefaults::ShopSessionKey, JsonValue(session));
    }
    // The stored shop dictionary.
    static void storeShop(const JsonObject &shop) { ShopInfo::save(JsonValue(shop)); }

    // The screen made by name, pushed on the settings tab of a new home, loaded and on show.
    template <class Screen> Screen *pushOnSettingsTab(const QString &name, const QVariantMap &args = {})
    {
        HomePage *home = env->app()->showHomePage();
        env->window()->selectTab(2);
        auto *screen = qobject_cast<Screen *>(ScreenRegistry::create(name, args));
        if (!screen || !home)
            return nullptr;
        env->window()->push(screen, false);
        return screen;
    }

    Config saved;
    FakePlatform platform;
    FixtureServer server;
    std::unique_ptr<AppTestEnv> env;
};

// The sandbox service in-process with the demo shop signed in: the stored session and id come from a
// real "shop.login".
class SandboxShop
{
public:
    explicit SandboxShop(CentreTestEnv &env) : sandbox(testOptions(&log))
    {
        if (!sandbox.start(0))
            return;
        env.useEndpoint(sandbox.endpoint());
        RecordingDelegate delegate;
        makeOperation<LoginOperation>(
            &delegate, RequestParams::shopLogin(SandboxService::DemoPhone, testOptions().demoPassword,
                                                DeviceProfileInfo{}, QStringLiteral("WiFi")))
            ->executeOp();
        delegate.waitForCalls();
        signedIn = !NSUtil::shop_Session().isEmpty();
    }

    // The shop record as the service has it now (and stored, as every "shop.get" answer is).
    JsonValue shop()
    {
        RecordingDelegate delegate;
        makeOperation<ShopInfoOperation>(&delegate, RequestParams::shopGet(RequestParams::IdSource::Stored))
            ->executeOp();
        delegate.waitForCalls();
        return ShopInfo::getShopInfo().value_or(JsonValue());
    }

    QStringList log;
    SandboxServer sandbox;
    bool signedIn = false;
};
