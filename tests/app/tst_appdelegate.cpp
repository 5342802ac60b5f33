// The application delegate's shared state: its start values, its place as the service client's
// network state, and the stored shop dictionary it keeps once read.

#include "apptestenv.h"
#include "records.h"

#include <QtTest>

class TestAppDelegate : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_env = std::make_unique<AppTestEnv>(); }
    void cleanup() { m_env.reset(); }

    void startsSignedOutOfEverything();
    void networkStateReachesTheServiceClient();
    void shopInfoIsReadOnceFound();

private:
    std::unique_ptr<AppTestEnv> m_env;
};

void TestAppDelegate::startsSignedOutOfEverything()
{
    AppDelegate *app = m_env->app();
    QVERIFY(!app->hasNet());
    QVERIFY(!app->netType());
    QVERIFY(!app->lan() && !app->lon() && !app->city());
    QVERIFY(!app->isUpLoadToken());
    QVERIFY(!app->isListPage() && !app->isFirstPage() && !app->isSetPage() && !app->isMessageCenter() &&
            !app->isAccountPage());
    QCOMPARE(app->badgeNumber(), 0);
    QVERIFY(!app->refDelegate());
    QVERIFY(!app->palyHas() && !app->haved());
    QCOMPARE(app->window()->rootKind(), Navigator::RootKind::None);

    // A fresh delegate after a reset.
    app->setBadgeNumber(4);
    AppDelegate::reset();
    QVERIFY(AppDelegate::appDeg() != nullptr);
    QCOMPARE(AppDelegate::appDeg()->badgeNumber(), 0);
}

void TestAppDelegate::networkStateReachesTheServiceClient()
{
    AppDelegate *app = m_env->app();
    QCOMPARE(AppState::current(), static_cast<AppState *>(app));
    QVERIFY(!AppState::networkAvailable());
    app->setHasNet(true);
    QVERIFY(AppState::networkAvailable());

    // A delegate made by a program takes the place while it lives.
    {
        AppDelegate own;
        QCOMPARE(AppDelegate::appDeg(), &own);
        QCOMPARE(AppState::current(), static_cast<AppState *>(&own));
    }
    QCOMPARE(AppState::current(), nullptr);
}

void TestAppDelegate::shopInfoIsReadOnceFound()
{
    AppDelegate *app = m_env->app();
    UserDefaults::standard().setValue(UserDefaults::ShopIdKey, JsonValue("12"));
    // Nothing stored: nothing, and looked up again next time.
    QVERIFY(!app->shopInfo());
    ShopInfo::save(JsonValue(JsonObject{{"id", "12"}, {"logic_type", "city"}}));
    QCOMPARE(app->shopInfo().value_or(JsonValue())["logic_type"].text(), QStringLiteral("city"));

    // Kept as first read for the life of the process, even when the store changes.
    ShopInfo::save(JsonValue(JsonObject{{"id", "12"}, {"logic_type", "platform"}}));
    QCOMPARE(app->shopInfo().value_or(JsonValue())["logic_type"].text(), QStringLiteral("city"));
}

QTEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
