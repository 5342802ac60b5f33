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
#include "records.h"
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
        env = std::make_unique<AppTestEnv>();
        env->app()->setPlatform(platform.platform());
        env->app()->setHasNet(true);
        useEndpoint(server.url());
        signIn(QStringLiteral("12"), QStringLiteral("session-12"));
    }
    ~CentreTestEnv()
    {
        // Requests still on their way keep themselves alive: let them end first.
        server.releaseHeld();
        QTest::qWait(200);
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
