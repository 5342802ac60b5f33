// The routing of pushed notices on the application delegate: every action against every situation
// (foreground and background, each screen on show, with and without a session), notices of the
// wrong shape, and the notice alert's "去看看".
//
// The screens the routing reaches are stand-ins registered under their class names: they keep
// their role (so the page flags follow as with the real screens) and write down what they are told.

#include "alertmodel.h"
#include "apptestenv.h"
#include "homepage.h"
#include "messagealertutil.h"
#include "navigationstack.h"
#include "records.h"
#include "shopcentre.h"
#include "shoporders.h"

#include <QtTest>

namespace {

// Cleared in init(), at the end of arrange() and just before the alert button is clicked, so it
// holds only what the routing itself told.
QStringList g_told;

// A screen that records each refershO2OTip it gets as "<name> <action>" ("<name> nil" for none).
class TellingScreen : public KmrBaseController
{
    Q_OBJECT
    Q_PROPERTY(QString message_id MEMBER m_messageId)

public:
    // The role is set in the constructor, so each screen made through the registry carries its
    // role before the routing looks at it.
    TellingScreen(const QString &name, ScreenRole role)
    {
        setObjectName(name);
        setRole(role);
    }
    void refershO2OTip(const std::optional<JPushInfo> &info) override
    {
        // A call with no info is recorded as "nil". For example, "MyAccountController nil" means
        // the screen was told to refresh without a notice.
        g_told.append(objectName() + u' ' + (info ? info->action.text() : QStringLiteral("nil")));
    }
    // The value is filled through the message_id property (MEMBER). outcome() appends it to a
    // pushed screen as " id <value>".
    QString messageId() const { return m_messageId; }

private:
    QString m_messageId;
};

void addTelling(const QString &name, ScreenRole role)
{
    // Each create call makes a new TellingScreen with this name and role.
    ScreenRegistry::add(name, [name, role] { return new TellingScreen(name, role); });
}

// app and platform are put into the JSON as given, so callers pass quoted strings for valid
// values, or raw text such as null or 1 to test wrong types.
QString noticeJson(const QString &action, const QString &dataJson = QString(),
                   const QString &app = QStringLiteral("\"shop\""),
                   const QString &platform = QStringLiteral("\"ios\""))
{
    QString json = QStringLiteral("{\"app\":%1,\"platform\":%2,\"action\":\"%3\",\"title\":\"余额变动\","
                                  "\"content\":\"您的余额有变动\"")
                       .arg(app, platform, action);
    // With dataJson empty, the notice has no "data" key at all. This is what the "without data"
    // rows rely on.
    if (!dataJson.isEmpty())
        json += QStringLiteral(",\"data\":") + dataJson;
    return json + u'}';
}

} // namespace

class TestNoticeRouting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void routing_data();
    void routing();
    void alertLookOpensTheNoticeScreen_data();
    void alertLookOpensTheNoticeScreen();

private:
    // Signs in, shows a home and brings the named situation on screen.
    void arrange(const QString &situation);
    // What the routing did, in words: screens told, a new root, toasts, the alert, pushed screens.
    QString outcome() const;

    std::unique_ptr<AppTestEnv> m_env;
    // The root on show at the end of arrange(). outcome() compares against it to tell a new root
    // apart from a push.
    QPointer<ViewController> m_root;
    // The size of each stack at the end of arrange(). Any stack that ends up larger than this is
    // reported as a push.
    QList<int> m_depths;
};

void TestNoticeRouting::initTestCase()
{
    // The module inits run once, before the registrations below. The routing creates screens by
    // these names through ScreenRegistry, so the screens it opens log what they are told.
    shopAppInit();
    shopOrdersInit();
    shopCentreInit();
    ScreenRegistry::add(QStringLiteral("LoginPage"), [] {
        auto *login = new KmrBaseController;
        login->setObjectName(QStringLiteral("LoginPage"));
        return login;
    });
    addTelling(QStringLiteral("KmrSendOrderPage"), ScreenRole::SendTab);
    addTelling(QStringLiteral("KmrListOrderPage"), ScreenRole::OrderListTab);
    addTelling(QStringLiteral("KmrSettingPage"), ScreenRole::SettingsTab);
    addTelling(QStringLiteral("MyAccountController"), ScreenRole::Balance);
    addTelling(QStringLiteral("MessageCenterController"), ScreenRole::MessageCentre);
    addTelling(QStringLiteral("MessageDetailController"), ScreenRole::Plain);
    addTelling(QStringLiteral("OrderInfoPage"), ScreenRole::Plain);
}

void TestNoticeRouting::init()
{
    // routing() also calls this itself, to start again from a fresh environment for its in-app
    // message pass.
    m_env = std::make_unique<AppTestEnv>();
    g_told.clear();
}

void TestNoticeRouting::cleanup()
{
    m_env.reset();
}

void TestNoticeRouting::arrange(const QString &situation)
{
    // A stored shop id and session are what make the client count as signed in. Rows with signedIn
    // false call signOut() after arrange().
    UserDefaults::standard().setValue(UserDefaults::ShopIdKey, JsonValue("1234"));
    UserDefaults::standard().setValue(UserDefaults::ShopSessionKey, JsonValue("session-abc"));
    AppDelegate *app = m_env->app();
    Navigator *window = app->window();
    if (situation == QLatin1String("sign-in screen")) {
        app->showLoginPage();
    } else if (situation == QLatin1String("registration")) {
        app->showLoginPage();
        // Registration is any screen pushed on top of the sign-in screen, so the sign-in stack is
        // two screens deep.
        QVERIFY(window->push(new KmrBaseController, false));
    } else {
        app->showHomePage();
        const auto pushOn = [window](int tab, const QString &name) {
            QVERIFY(window->pushOnTab(tab, ScreenRegistry::create(name), false));
        };
        if (situation == QLatin1String("send tab")) {
            window->selectTab(0);
        } else if (situation == QLatin1String("order list") || situation == QLatin1String("list, was away")) {
            window->selectTab(1);
        } else if (situation == QLatin1String("settings tab")) {
            window->selectTab(2);
        } else if (situation == QLatin1String("order detail")) {
            window->selectTab(1);
            pushOn(1, QStringLiteral("OrderInfoPage"));
        } else if (situation == QLatin1String("detail behind settings")) {
            window->selectTab(1);
            pushOn(1, QStringLiteral("OrderInfoPage"));
            window->selectTab(2);
        } else if (situation == QLatin1String("balance")) {
            window->selectTab(2);
            pushOn(2, QStringLiteral("MyAccountController"));
        } else if (situation == QLatin1String("message centre")) {
            window->selectTab(2);
            pushOn(2, QStringLiteral("MessageCenterController"));
        } else {
            QFAIL(qPrintable("unknown situation " + situation));
        }
    }
    // Every situation ends with the client active. "list, was away" then goes hidden and active
    // again, and in that case an order notice only toasts instead of telling the list.
    app->applicationStateChanged(Qt::ApplicationActive);
    if (situation == QLatin1String("list, was away")) {
        app->applicationStateChanged(Qt::ApplicationHidden);
        app->applicationStateChanged(Qt::ApplicationActive);
    }
    // Root, stack depths, told entries and toasts are recorded or cleared last, so that outcome()
    // reports only what the routing changes after this point.
    m_root = window->rootScreen();
    m_depths.clear();
    for (int i = 0; i < window->stackCount(); ++i)
        m_depths.append(window->stack(i).size());
    g_told.clear();
    ToastService::instance()->clearHistory();
}

QString TestNoticeRouting::outcome() const
{
    // The result is read in a fixed order: told screens, then a root change or the pushes, then
    // toasts, then the alert. The rows' expected strings follow this order.
    Navigator *window = m_env->window();
    QStringList parts;
    for (const QString &told : g_told)
        parts << QStringLiteral("told ") + told;
    if (window->rootScreen() != m_root) {
        if (window->rootKind() == Navigator::RootKind::SignIn)
            parts << QStringLiteral("new sign-in");
        else
            parts << QStringLiteral("new home on tab %1").arg(window->selectedTab());
    } else {
        // Pushes are looked for only when the root is unchanged. A new root replaces every stack,
        // so depths from before it mean nothing.
        for (int i = 0; i < window->stackCount() && i < m_depths.size(); ++i) {
            const QList<ViewController *> stack = window->stack(i);
            if (stack.size() <= m_depths.at(i))
                continue;
            auto *top = qobject_cast<TellingScreen *>(stack.constLast());
            // For example, a message routed in the background on the settings tab grows stack 2
            // from 1 to 2 screens, which reads "push MessageDetailController on tab 2 id m3".
            QString pushed = QStringLiteral("push %1 on tab %2").arg(top ? top->objectName() : "?").arg(i);
            if (top && !top->messageId().isEmpty())
                pushed += QStringLiteral(" id ") + top->messageId();
            // No expected string contains " with tab bar", so each screen the routing pushes must
            // hide the bottom bar.
            if (!stack.constLast()->hidesBottomBarWhenPushed())
                pushed += QStringLiteral(" with tab bar");
            // No expected string contains " not on show", so the tab that receives a push must end
            // up selected.
            if (window->selectedTab() != i)
                pushed += QStringLiteral(" not on show");
            parts << pushed;
        }
    }
    for (const ToastRecord &toast : ToastService::instance()->history()) {
        // For example, "toast <text> 2s center on HomePage": the text, the seconds, the position
        // and the target class.
        parts << QStringLiteral("toast %1 %2s %3 on %4")
                     .arg(toast.text)
                     .arg(toast.seconds)
                     .arg(toast.position, toast.targetClass);
    }
    MessageAlertUtil *alerts = MessageAlertUtil::sharedManager();
    if (alerts->alertView()->isVisible()) {
        // The type is 1 for balance notices and 2 for message notices in the expected strings.
        parts << QStringLiteral("alert %1/%2 id %3 type %4")
                     .arg(alerts->alertView()->title(), alerts->alertView()->message(), alerts->msg_id())
                     .arg(alerts->type());
    }
    return parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral("; "));
}

void TestNoticeRouting::routing_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("background");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("expected");

    const QString confirm = noticeJson(QStringLiteral("shop_confirm_order"));
    const QString finish = noticeJson(QStringLiteral("shop_finish_order"));
    const QString retry = noticeJson(QStringLiteral("shop_retry_order"));
    const QString balance = noticeJson(QStringLiteral("shop_change_balance"), R"({"balance_id":"b7"})");
    const QString balanceZero = noticeJson(QStringLiteral("shop_change_balance"), R"({"balance_id":"0"})");
    const QString balanceNumberZero =
        noticeJson(QStringLiteral("shop_change_balance"), R"({"balance_id":0})");
    const QString balanceNoData = noticeJson(QStringLiteral("shop_change_balance"));
    // Here data is a JSON string rather than an object.
    const QString balanceDataText = noticeJson(QStringLiteral("shop_change_balance"), R"("b7")");
    const QString message = noticeJson(QStringLiteral("message"), R"({"message_id":"m3"})");
    const QString messageNumberId = noticeJson(QStringLiteral("message"), R"({"message_id":31})");
    const QString messageNoData = noticeJson(QStringLiteral("message"));
    // Written by hand because noticeJson always adds a title. This notice also uses "all" for both
    // app and platform.
    const QString messageNoTitle = R"({"app":"all","platform":"all","action":"message","content":"x",)"
                                   R"("data":{"message_id":"m3"}})";
    // In the background, an order notice always brings a new home with the order-list tab (tab 1)
    // selected, whatever tab was on show.
    const QString home = QStringLiteral("new home on tab 1");
    const QString toastConfirm = QStringLiteral("toast 您有订单已被接单 2s center on HomePage");
    const QString balanceAlert = QStringLiteral("alert 余额变动/您的余额有变动 id b7 type 1");
    const QString messageAlert = QStringLiteral("alert 余额变动/您的余额有变动 id m3 type 2");

    // Order notices.
    QTest::newRow("order, list on show")
        << "order list" << true << false << confirm << "told KmrListOrderPage shop_confirm_order";
    QTest::newRow("order, list, background") << "order list" << true << true << confirm << home;
    QTest::newRow("order, send tab, background") << "send tab" << true << true << confirm << home;
    QTest::newRow("order, balance, background") << "balance" << true << true << finish << home;
    QTest::newRow("order, send tab") << "send tab" << true << false << finish
                                     << "told KmrSendOrderPage shop_finish_order";
    QTest::newRow("order, settings tab")
        << "settings tab" << true << false << retry << "told KmrSettingPage shop_retry_order";
    QTest::newRow("confirm, order detail") << "order detail" << true << false << confirm << toastConfirm;
    QTest::newRow("finish, order detail")
        << "order detail" << true << false << finish << "toast 您有订单已完成 2s center on HomePage";
    QTest::newRow("retry, order detail")
        << "order detail" << true << false << retry << "toast 您有订单需要重新发单 2s center on HomePage";
    QTest::newRow("order, balance") << "balance" << true << false << confirm << toastConfirm;
    QTest::newRow("order, message centre") << "message centre" << true << false << confirm << toastConfirm;
    QTest::newRow("order, list after the background")
        << "list, was away" << true << false << confirm << toastConfirm;
    QTest::newRow("order, signed out") << "order list" << false << false << confirm << "new sign-in";
    QTest::newRow("order, signed out, background") << "send tab" << false << true << confirm << "new sign-in";
    // Signed out on the sign-in stack: what is on show there stays, with what is typed in it.
    QTest::newRow("order, signed out, sign-in screen")
        << "sign-in screen" << false << false << confirm << "nothing";
    QTest::newRow("order, signed out, registration, background")
        << "registration" << false << true << finish << "nothing";
    QTest::newRow("message, signed out, registration")
        << "registration" << false << false << message << "nothing";
    QTest::newRow("balance, signed out, sign-in screen, background")
        << "sign-in screen" << false << true << balance << "nothing";

    // Balance notices.
    QTest::newRow("balance, balance on show")
        << "balance" << true << false << balance << "told MyAccountController shop_change_balance";
    QTest::newRow("balance, balance on show, background")
        << "balance" << true << true << balance << "told MyAccountController shop_change_balance";
    QTest::newRow("balance, settings tab") << "settings tab" << true << false << balance << balanceAlert;
    QTest::newRow("balance id 0") << "settings tab" << true << false << balanceZero << "nothing";
    QTest::newRow("balance id number 0") << "settings tab" << true << false << balanceNumberZero << "nothing";
    QTest::newRow("balance without data") << "settings tab" << true << false << balanceNoData << "nothing";
    QTest::newRow("balance data not an object")
        << "settings tab" << true << false << balanceDataText << "nothing";
    QTest::newRow("balance, settings, background")
        << "settings tab" << true << true << balance << "push MyAccountController on tab 2";
    QTest::newRow("balance id 0, background")
        << "settings tab" << true << true << balanceZero << "push MyAccountController on tab 2";
    QTest::newRow("balance, send tab, background")
        << "send tab" << true << true << balance << "push MyAccountController on tab 0";
    QTest::newRow("balance, list, background")
        << "order list" << true << true << balance << "push MyAccountController on tab 2";
    QTest::newRow("balance without data, background")
        << "settings tab" << true << true << balanceNoData << "nothing";
    QTest::newRow("balance, sign-in screen, background")
        << "sign-in screen" << true << true << balance << "new sign-in";
    QTest::newRow("balance, signed out") << "balance" << false << false << balance << "new sign-in";

    // Message notices.
    QTest::newRow("message, centre on show")
        << "message centre" << true << false << message << "told MessageCenterController message";
    QTest::newRow("message, centre on show, background")
        << "message centre" << true << true << message << "told MessageCenterController message";
    QTest::newRow("message, settings tab") << "settings tab" << true << false << message << messageAlert;
    QTest::newRow("message, number id")
        << "settings tab" << true << false << messageNumberId << "alert 余额变动/您的余额有变动 id 31 type 2";
    QTest::newRow("message without title") << "settings tab" << true << false << messageNoTitle << "nothing";
    QTest::newRow("message without data") << "settings tab" << true << false << messageNoData << "nothing";
    QTest::newRow("message, settings, background")
        << "settings tab" << true << true << message << "push MessageDetailController on tab 2 id m3";
    QTest::newRow("message, detail behind settings, background")
        << "detail behind settings" << true << true << message
        << "push MessageDetailController on tab 1 id m3";
    QTest::newRow("message, balance on show, background")
        << "balance" << true << true << message << "push MessageDetailController on tab 2 id m3";
    QTest::newRow("message, sign-in screen, background")
        << "sign-in screen" << true << true << message << "new sign-in";

    // Notices that are not for this client, or not routed.
    for (const char *action : {"params", "common", "shop_other"}) {
        QTest::addRow("%s, settings tab", action)
            << "settings tab" << true << false << noticeJson(QString::fromLatin1(action)) << "nothing";
        QTest::addRow("%s, background", action)
            << "order list" << true << true << noticeJson(QString::fromLatin1(action)) << "nothing";
    }
    QTest::newRow("app other") << "order list" << true << false
                               << noticeJson("shop_confirm_order", {}, "\"courier\"") << "nothing";
    QTest::newRow("app missing") << "order list" << true << true
                                 << noticeJson("shop_confirm_order", {}, "null") << "nothing";
    QTest::newRow("app a number") << "order list" << true << false
                                  << noticeJson("shop_confirm_order", {}, "1") << "nothing";
    QTest::newRow("platform android")
        << "order list" << true << false << noticeJson("shop_confirm_order", {}, "\"all\"", "\"android\"")
        << "nothing";
    // "all" for both app and platform is accepted like "shop" and "ios".
    QTest::newRow("app all, platform all")
        << "order list" << true << false << noticeJson("shop_confirm_order", {}, "\"all\"", "\"all\"")
        << "told KmrListOrderPage shop_confirm_order";
    QTest::newRow("action a number") << "order list" << true << false
                                     << R"({"app":"shop","platform":"ios","action":7})"
                                     << "nothing";
    QTest::newRow("not JSON") << "order list" << true << false << "{\"app\":"
                              << "nothing";
    QTest::newRow("a JSON list") << "order list" << true << true << "[1,2]"
                                 << "nothing";
    // Signed out, even text that is not JSON gives a new sign-in root.
    QTest::newRow("not JSON, signed out") << "order list" << false << false << "{"
                                          << "new sign-in";
}

void TestNoticeRouting::routing()
{
    QFETCH(QString, situation);
    QFETCH(bool, signedIn);
    QFETCH(bool, background);
    QFETCH(QString, notice);
    QFETCH(QString, expected);

    // arrange() always stores a session, so a signed-out row signs out afterwards.
    arrange(situation);
    if (!signedIn)
        UserDefaults::signOut();
    AppDelegate *app = m_env->app();
    // A tap on a notice while away: the platform hands it over before the client becomes active.
    if (background)
        app->applicationStateChanged(Qt::ApplicationHidden);
    // A known badge value is set first, so it is clear afterwards whether the routing changed it.
    app->setBadgeNumber(4);
    // The second argument is true only for the foreground rows.
    app->notifyAndUserInfo({{QStringLiteral("push_data"), notice}}, !background);

    QCOMPARE(outcome(), expected);
    // The count is only the notice's own: a remote notice without a badge leaves it.
    QCOMPARE(app->badgeNumber(), qint64(4));

    // The same notice as an in-app message routes as a foreground notice.
    if (!background) {
        // The environment is rebuilt and the situation arranged again, so the in-app pass starts
        // from the same state as the pass above. The badge starts from zero here, not from 4.
        m_env.reset();
        init();
        arrange(situation);
        if (!signedIn)
            UserDefaults::signOut();
        m_env->app()->networkDidReceiveMessage({{QStringLiteral("content"), notice}});
        QCOMPARE(outcome(), expected);
        // Each in-app message counts as an unseen order notice, but only for a signed-in shop.
        QCOMPARE(m_env->app()->badgeNumber(), qint64(signedIn ? 1 : 0));
    }
}

// Each row shows the alert from an in-app notice on the settings tab, may change the situation,
// and then presses one button.
void TestNoticeRouting::alertLookOpensTheNoticeScreen_data()
{
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("moveTo"); // where the shop goes before answering the alert
    QTest::addColumn<bool>("signedOut");
    // An index into the alert's buttons: 0 is the later button and 1 is the look button, in the
    // order checked in the test.
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("expected");

    const QString balance = noticeJson(QStringLiteral("shop_change_balance"), R"({"balance_id":"b7"})");
    const QString message = noticeJson(QStringLiteral("message"), R"({"message_id":"m3"})");
    QTest::newRow("message") << message << QString() << false << 1
                             << "push MessageDetailController on tab 2 id m3";
    QTest::newRow("balance") << balance << QString() << false << 1 << "push MyAccountController on tab 2";
    QTest::newRow("later") << message << QString() << false << 0 << "nothing";
    QTest::newRow("balance screen opened meanwhile")
        << balance << QStringLiteral("MyAccountController") << false << 1 << "told MyAccountController nil";
    QTest::newRow("centre opened meanwhile") << message << QStringLiteral("MessageCenterController") << false
                                             << 1 << "told MessageCenterController nil";
    QTest::newRow("signed out meanwhile") << message << QString() << true << 1 << "new sign-in";
}

void TestNoticeRouting::alertLookOpensTheNoticeScreen()
{
    QFETCH(QString, notice);
    QFETCH(QString, moveTo);
    QFETCH(bool, signedOut);
    QFETCH(int, button);
    QFETCH(QString, expected);

    arrange(QStringLiteral("settings tab"));
    m_env->app()->networkDidReceiveMessage({{QStringLiteral("content"), notice}});
    AlertModel *alert = MessageAlertUtil::sharedManager()->alertView();
    QVERIFY(alert->isVisible());
    QCOMPARE(alert->buttons(), QStringList({MessageAlertUtil::LaterText, MessageAlertUtil::LookText}));
    if (!moveTo.isEmpty()) {
        // The screen is pushed on tab 2 and counted into m_depths, so outcome() does not report it
        // as the routing's push. What is left is whether the screen on show gets told.
        QVERIFY(m_env->window()->pushOnTab(2, ScreenRegistry::create(moveTo), false));
        m_depths[2] += 1;
    }
    if (signedOut)
        UserDefaults::signOut();
    g_told.clear();

    // Pressing look when the notice's own screen is already on show tells that screen with no info
    // (nil) instead of pushing another.
    alert->clickedButtonAtIndex(button);

    QVERIFY(!alert->isVisible());
    QCOMPARE(outcome(), expected);
}

QTEST_MAIN(TestNoticeRouting)
#include "tst_noticerouting.moc"
