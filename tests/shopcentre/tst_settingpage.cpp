// The settings tab and the about page against a loopback fixture server: the header from the stored
// shop, the balance figure of every appearance, the dispatch of the shortcuts and rows, the
// customer-service call, sign-out, order notices while the tab is on show, and the sizes by device.

#include "aboutuscontroller.h"
#include "alertmodel.h"
#include "centretestenv.h"
#include "dialalertutil.h"
#include "dialer.h"
#include "kmrsettingpage.h"
#include "nsutil.h"
#include "ordernoticemarker.h"

#include <QtTest>

namespace {
// Stands in for the screens of other libraries that the page opens by name.
class StandInScreen : public KmrBaseController
{
    Q_OBJECT
};

// Stands in for the order-list tab root: records the notices it is told to mark.
class MarkingOrderList : public KmrBaseController, public OrderNoticeMarker
{
    Q_OBJECT
public:
    MarkingOrderList() { setRole(ScreenRole::OrderListTab); }
    // Records the action text of each notice, for the test to compare with its row.
    void Biaoji(const JPushInfo &info) override { marked.append(info.action.text()); }
    QStringList marked;
};

// A shop.get answer for shop 12 whose balance figure is the given text.
JsonObject shopRecord(const char *validBalance)
{
    // The service gives the figure as a text.
    return JsonObject{{"shop_id", 12}, {"shop_name", "新店"}, {"valid_balance", validBalance}};
}
} // namespace

class TestSettingPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headerShowsTheStoredShop_data();
    void headerShowsTheStoredShop();
    void everyAppearanceRefreshesOnlyTheFigure();
    void failureKeepsTheFigure();
    void clickOpensScreensByName_data();
    void clickOpensScreensByName();
    void unregisteredScreenDoesNothing();
    void serviceRowDialsTheNumber();
    void serviceNumberShownWithoutTelephoneProgram();
    void signOut_data();
    void signOut();
    void orderNoticeMarksTheOrderList_data();
    void orderNoticeMarksTheOrderList();
    void sizesByDevice_data();
    void sizesByDevice();
    void aboutVersionLine_data();
    void aboutVersionLine();

private:
    KmrSettingPage *showSettingsTab();

    std::unique_ptr<CentreTestEnv> m_env;
};

void TestSettingPage::init()
{
    m_env = std::make_unique<CentreTestEnv>();
}

void TestSettingPage::cleanup()
{
    for (const char *name : {"BindPlatformController", "FeedBackController", "ModifyPasswordController",
                             "VxPageViewController", "MessageCenterController"})
        ScreenRegistry::remove(QString::fromLatin1(name));
    m_env.reset();
}

KmrSettingPage *TestSettingPage::showSettingsTab()
{
    // Tab 2 of the home page is the settings tab; the cast gives null if another screen is on top.
    m_env->env->app()->showHomePage();
    m_env->env->window()->selectTab(2);
    return qobject_cast<KmrSettingPage *>(m_env->env->window()->topScreen());
}

void TestSettingPage::headerShowsTheStoredShop_data()
{
    QTest::addColumn<JsonObject>("stored");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("branch");
    QTest::newRow("stored shop") << JsonObject{{"shop_id", 12},
                                               {"shop_name", "老王烧烤"},
                                               {"branch_name", "南山店"}}
                                 << "老王烧烤"
                                 << "南山店";
    // With nothing stored, or a stored record for a shop id other than the signed-in 12, the
    // header stays empty.
    QTest::newRow("nothing stored") << JsonObject{} << ""
                                    << "";
    QTest::newRow("another shop's dictionary")
        << JsonObject{{"shop_id", 99}, {"shop_name", "别家"}, {"branch_name", "别店"}} << ""
        << "";
}

void TestSettingPage::headerShowsTheStoredShop()
{
    QFETCH(JsonObject, stored);
    QFETCH(QString, name);
    QFETCH(QString, branch);
    if (!stored.isEmpty())
        CentreTestEnv::storeShop(stored);
    // Held, so the test sees the page before the figure arrives.
    m_env->server.enqueue(QStringLiteral("shop.get"),
                          FixtureServer::envelopeReply(JsonValue(shopRecord("7"))).held());
    KmrSettingPage *page = showSettingsTab();
    QVERIFY(page);
    QCOMPARE(page->shopName(), name);
    QCOMPARE(page->branchName(), branch);
    // The figure is empty until the service answers.
    QCOMPARE(page->balanceText(), QString());
    QVERIFY(!page->HUD());
    QVERIFY(m_env->server.waitForRequests(1));
    m_env->server.releaseHeld();
    // The released answer fills the figure with the service's text as given.
    QVERIFY(waitUntil([page] { return page->balanceText() == QLatin1String("7"); }));
    // The header stays as built, though the answer stored another name.
    QCOMPARE(page->shopName(), name);
}

void TestSettingPage::everyAppearanceRefreshesOnlyTheFigure()
{
    ScreenRegistry::add(QStringLiteral("FeedBackController"), [] { return new StandInScreen; });
    m_env->server.enqueue(QStringLiteral("shop.get"),
                          FixtureServer::envelopeReply(JsonValue(shopRecord("1200.50"))));
    KmrSettingPage *page = showSettingsTab();
    QVERIFY(page);
    QVERIFY(waitUntil([page] { return page->balanceText() == QLatin1String("1200.50"); }));
    const FixtureServer::ReceivedRequest first = m_env->server.lastReceived();
    QCOMPARE(first.serviceMethod, QStringLiteral("shop.get"));
    // The request names the signed-in shop and its session.
    QCOMPARE(first.params.value(QStringLiteral("shop_id")), JsonValue(12));
    QCOMPARE(first.params.value(QStringLiteral("shop_session")), JsonValue("session-12"));

    // Back from a pushed screen: asked again.
    page->click(2);
    QCOMPARE(m_env->env->window()->topScreen()->className(), QStringLiteral("StandInScreen"));
    m_env->server.enqueue(QStringLiteral("shop.get"),
                          FixtureServer::envelopeReply(JsonValue(shopRecord("88"))));
    // Popping back makes the page appear again and ask for the figure once more: two requests in
    // all.
    m_env->env->window()->pop(false);
    QVERIFY(waitUntil([page] { return page->balanceText() == QLatin1String("88"); }));
    QCOMPARE(m_env->server.receivedCount(), 2);
}

void TestSettingPage::failureKeepsTheFigure()
{
    m_env->server.enqueue(QStringLiteral("shop.get"),
                          FixtureServer::envelopeReply(JsonValue(shopRecord("5"))));
    KmrSettingPage *page = showSettingsTab();
    QVERIFY(waitUntil([page] { return page->balanceText() == QLatin1String("5"); }));
    // An error envelope with its message: the message is toasted and the old figure stays.
    m_env->server.enqueue(QStringLiteral("shop.get"),
                          FixtureServer::envelopeReply(JsonValue(), 30001, QStringLiteral("查询失败")));
    page->getShopInfo();
    QVERIFY(waitUntil([] { return ToastService::instance()->texts().contains(QStringLiteral("查询失败")); }));
    QCOMPARE(page->balanceText(), QStringLiteral("5"));

    // A session error raises the re-login alert.
    m_env->server.enqueue(QStringLiteral("shop.get"), FixtureServer::envelopeReply(JsonValue(), 20026, {}));
    page->getShopInfo();
    // The re-login alert is shared, so its visibility is read from the alert manager, and the
    // figure still stays.
    QVERIFY(waitUntil([] { return AlertViewUtil::sharedManager()->alertView()->isVisible(); }));
    QCOMPARE(page->balanceText(), QStringLiteral("5"));
}

void TestSettingPage::clickOpensScreensByName_data()
{
    // tag is the row or shortcut tag clicked; screen is the name expected on top, empty when the
    // tag opens nothing.
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("screen");
    QTest::newRow("1 platforms") << 1 << "BindPlatformController";
    QTest::newRow("2 feedback") << 2 << "FeedBackController";
    QTest::newRow("4 password") << 4 << "ModifyPasswordController";
    QTest::newRow("6 about") << 6 << "AboutUsController";
    QTest::newRow("8 balance") << 8 << "MyAccountController";
    QTest::newRow("9 statistics") << 9 << "VxPageViewController";
    QTest::newRow("10 messages") << 10 << "MessageCenterController";
    // Tags 0, 5 and 11 open nothing, dial nothing and raise no sign-out alert.
    QTest::newRow("0 nothing") << 0 << "";
    QTest::newRow("5 nothing") << 5 << "";
    QTest::newRow("11 nothing") << 11 << "";
}

void TestSettingPage::clickOpensScreensByName()
{
    QFETCH(int, tag);
    QFETCH(QString, screen);
    // Screens of other libraries are stand-ins; this library's are its own.
    for (const char *name : {"BindPlatformController", "FeedBackController", "ModifyPasswordController",
                             "VxPageViewController", "MessageCenterController"})
        ScreenRegistry::add(QString::fromLatin1(name), [name] {
            auto *s = new StandInScreen;
            s->setObjectName(QString::fromLatin1(name));
            return s;
        });
    KmrSettingPage *page = showSettingsTab();
    QVERIFY(page);
    page->click(tag);
    Navigator *nav = m_env->env->window();
    if (screen.isEmpty()) {
        QCOMPARE(nav->topScreen(), page);
        QVERIFY(!page->logoutAlert()->isVisible());
        QVERIFY(m_env->platform.dialer->asked().isEmpty());
        return;
    }
    ViewController *top = nav->topScreen();
    QVERIFY(top != page);
    QCOMPARE(top->objectName().isEmpty() ? top->className() : top->objectName(), screen);
    // Each opened screen hides the tab bar and is pushed with animation.
    QVERIFY(top->hidesBottomBarWhenPushed());
    QVERIFY(!nav->tabBarVisible());
    QVERIFY(nav->currentStack()->lastChangeAnimated());
}

void TestSettingPage::unregisteredScreenDoesNothing()
{
    KmrSettingPage *page = showSettingsTab();
    // The page logs a critical message and stays when nothing is registered under the name;
    // ignoreMessage makes that message expected, and the test fails if it is not logged.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("no screen is registered as.*FeedBackController"));
    page->click(2);
    QCOMPARE(m_env->env->window()->topScreen(), page);
}

void TestSettingPage::serviceRowDialsTheNumber()
{
    KmrSettingPage *page = showSettingsTab();
    // The third row carries tag 3 and shows the service number in its text.
    const QVariantMap row = page->rows().at(2).toMap();
    QCOMPARE(row.value(QStringLiteral("tag")).toInt(), 3);
    QCOMPARE(row.value(QStringLiteral("text")).toString(), QStringLiteral("客服电话 4005550123"));
    page->click(3);
    // The fake dialer records one dial of the bare number.
    QCOMPARE(m_env->platform.dialer->dialled(), QStringList{QStringLiteral("4005550123")});
    QCOMPARE(m_env->env->window()->topScreen(), page);
}

// Where nothing takes "tel:" addresses (a desktop), the service row shows the number in the app's
// alert, so that the shop can call it by hand; the page stays.
void TestSettingPage::serviceNumberShownWithoutTelephoneProgram()
{
    // A desktop dialer given a handler path that does not exist, so no program takes the tel:
    // address.
    DesktopDialer dialer(QStringList{QStringLiteral("/nonexistent/tel-handler")});
    Platform platform = m_env->platform.platform();
    platform.dialer = &dialer;
    m_env->env->app()->setPlatform(platform);
    KmrSettingPage *page = showSettingsTab();
    QVERIFY(page);
    page->click(3);
    AlertModel *alert = DialAlertUtil::sharedManager()->alertView();
    QVERIFY(alert->isVisible());
    QCOMPARE(alert->message(), QStringLiteral("4005550123"));
    QCOMPARE(m_env->env->window()->topScreen(), page);
}

void TestSettingPage::signOut_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("取消") << 0;
    QTest::newRow("确定") << 1;
}

void TestSettingPage::signOut()
{
    QFETCH(int, button);
    // Shop 12 stored so that the app has a shop record to forget.
    CentreTestEnv::storeShop(JsonObject{{"shop_id", 12}, {"shop_name", "老王烧烤"}});
    UserDefaults::standard().setValue(UserDefaults::PushTokenKey, JsonValue(QStringLiteral("token-1")));
    AppDelegate *app = m_env->env->app();
    QVERIFY(app->shopInfo());
    KmrSettingPage *page = showSettingsTab();
    // Badge set so that sign-out can be seen to clear it.
    app->setBadgeNumber(3);
    page->click(7);
    AlertModel *alert = page->logoutAlert();
    QVERIFY(alert->isVisible());
    QCOMPARE(alert->title(), QString());
    QCOMPARE(alert->message(), QStringLiteral("是否注销?"));
    QCOMPARE(alert->buttons(), (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    // Index 0 is 取消 and index 1 is 确定, per the buttons checked above.
    alert->clickedButtonAtIndex(button);
    QVERIFY(!alert->isVisible());

    Navigator *nav = m_env->env->window();
    UserDefaults &defaults = UserDefaults::standard();
    // Cancelling keeps the home root, the session, the shop id, the push registration and the
    // badge.
    if (button == 0) {
        QCOMPARE(nav->rootKind(), Navigator::RootKind::Home);
        QCOMPARE(NSUtil::shop_Session(), QStringLiteral("session-12"));
        QCOMPARE(NSUtil::shop_Id(), QStringLiteral("12"));
        QCOMPARE(m_env->platform.push->unregistrations(), 0);
        QCOMPARE(app->badgeNumber(), qint64(3));
        return;
    }
    QCOMPARE(nav->rootKind(), Navigator::RootKind::SignIn);
    QCOMPARE(nav->topScreen()->className(), QStringLiteral("LoginPage"));
    // Set to empty texts, not removed; the session in the credential store too.
    QCOMPARE(defaults.value(UserDefaults::ShopIdKey), JsonValue(QString()));
    QCOMPARE(defaults.value(UserDefaults::ShopSessionKey), JsonValue(QString()));
    // The credential store still has an entry under the session key, but it no longer holds the
    // old session.
    const std::optional<QString> secret = SecretStore::current()->value(UserDefaults::ShopSessionKey);
    QVERIFY(secret && !secret->contains(QStringLiteral("session-12")));
    // The settings file on disk holds the session text nowhere.
    QFile settings(defaults.fileName());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains("session-12"));
    // The rest of the store stays; the kept dictionary is forgotten (another shop may sign in).
    QVERIFY(defaults.contains(UserDefaults::ShopInfoKey));
    QVERIFY(!app->shopInfo());
    // The shop's push registration ends, with the id stored for it, and its unseen count goes.
    QCOMPARE(m_env->platform.push->unregistrations(), 1);
    QVERIFY(!defaults.contains(UserDefaults::PushTokenKey));
    QCOMPARE(app->badgeNumber(), qint64(0));
}

void TestSettingPage::orderNoticeMarksTheOrderList_data()
{
    QTest::addColumn<qint64>("badge");
    QTest::addColumn<QString>("tabBadge");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("no unseen notices") << qint64(0) << "" << QStringList{};
    // With unseen notices the order tab shows the count and the order list is told to mark the
    // action; with none, neither happens.
    QTest::newRow("three unseen") << qint64(3) << "3" << QStringList{QStringLiteral("shop_confirm_order")};
}

void TestSettingPage::orderNoticeMarksTheOrderList()
{
    QFETCH(qint64, badge);
    QFETCH(QString, tabBadge);
    QFETCH(QStringList, marked);
    // The order-list tab root is built from this registration, so the notice reaches the recorder.
    ScreenRegistry::add(QStringLiteral("KmrListOrderPage"), [] { return new MarkingOrderList; });
    KmrSettingPage *page = showSettingsTab();
    QVERIFY(page);
    HomePage *home = m_env->env->window()->home();
    auto *orderList = qobject_cast<MarkingOrderList *>(home->tab(1)->rootScreen());
    QVERIFY(orderList);
    m_env->env->app()->setBadgeNumber(badge);
    // Clears the tab badge so the check shows only what the notice sets.
    home->tab(1)->setBadgeValue(QString());
    page->refershO2OTip(JPushInfo::infoFromDict(JsonValue(JsonObject{{"action", "shop_confirm_order"}})));
    QCOMPARE(home->tab(1)->badgeValue(), tabBadge);
    QCOMPARE(orderList->marked, marked);
}

void TestSettingPage::sizesByDevice_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<qreal>("gap");
    QTest::addColumn<qreal>("logoTop");
    QTest::newRow("320x480") << "phone:320x480" << 10.0 << 100.0;
    QTest::newRow("320x568") << "phone:320x568" << 10.0 << 100.0;
    QTest::newRow("375x667") << "phone:375x667" << 16.0 << 145.0;
    QTest::newRow("pad") << "pad:768x1024" << 16.0 << 145.0;
}

void TestSettingPage::sizesByDevice()
{
    QFETCH(QString, device);
    QFETCH(qreal, gap);
    QFETCH(qreal, logoTop);
    const DeviceProfile profile = *DeviceProfile::parse(device);
    const SettingFrames f = KmrSettingPage::framesFor(profile);
    QCOMPARE(f.gap, gap);
    const qreal w = profile.width();
    // The account shortcut spans a third of the width at y 72, and the messages shortcut ends one
    // point past the right edge.
    QCOMPARE(f.account, QRectF(0, 72, w / 3, 72));
    QCOMPARE(f.messages.right(), w + 1);
    // The scroll area starts below the 144-point header plus the gap, e.g. 144 + 10 = 154 on the
    // 320-wide phones and 160 elsewhere.
    QCOMPARE(f.scroll.y(), 144 + gap);
    // The rows: three, the gap, three.
    QCOMPARE(f.rowY, (QList<qreal>{0.5, 44.5, 88.5, 132.5 + gap, 176.5 + gap, 220.5 + gap}));
    // The logo top is 100 on the 320-wide phones and 145 on the larger phone and the pad.
    QCOMPARE(AboutUsController::logoTopFor(profile), logoTop);
}

void TestSettingPage::aboutVersionLine_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("text");
    // The line is hidden only on the production endpoint; the test endpoint matches though the
    // config spells it with a trailing slash, loopback and localhost count as local, and any other
    // endpoint shows a visible but empty line.
    QTest::newRow("live service") << "https://api.shop.test/rest" << false << "";
    QTest::newRow("test service") << "https://test.shop.test/rest" << true << "测试环境:1.0.0";
    QTest::newRow("loopback") << "http://127.0.0.1:8790/rest" << true << "本地环境:1.0.0";
    QTest::newRow("localhost") << "http://localhost:9000/rest" << true << "本地环境:1.0.0";
    QTest::newRow("other") << "https://elsewhere.test/rest" << true << "";
}

void TestSettingPage::aboutVersionLine()
{
    QFETCH(QString, endpoint);
    QFETCH(bool, visible);
    QFETCH(QString, text);
    Config config = Config::defaults();
    config.productionEndpoint = QUrl(QStringLiteral("https://api.shop.test/rest"));
    config.testEndpoint = QUrl(QStringLiteral("https://test.shop.test/rest/"));
    config.endpoint = QUrl(endpoint);
    // Set before the page is pushed, so the page is built under this config.
    Config::setCurrent(config);
    AboutUsController *about =
        m_env->pushOnSettingsTab<AboutUsController>(QStringLiteral("AboutUsController"));
    QVERIFY(about);
    QCOMPARE(about->title(), QStringLiteral("关于我们"));
    QCOMPARE(about->versionVisible(), visible);
    QCOMPARE(about->versionText(), text);
    QVERIFY(about->navigationLeft());
    // The left navigation item leads back to the settings page.
    about->navigationLeft()->click();
    QCOMPARE(m_env->env->window()->topScreen()->className(), QStringLiteral("KmrSettingPage"));
}

QTEST_MAIN(TestSettingPage)
#include "tst_settingpage.moc"
