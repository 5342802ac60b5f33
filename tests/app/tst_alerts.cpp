// The two shared alerts and the toast.

#include "apptestenv.h"
#include "homepage.h"
#include "navigationstack.h"
#include "nsutil.h"
#include "shopcentre.h"
#include "shoporders.h"

#include <QPointer>
#include <QtTest>

namespace {
// A bare screen class named LoginPage. The tests check the sign-in screen by the class name
// "LoginPage".
class LoginPage : public KmrBaseController
{
    Q_OBJECT
};
// Its constructor gives it the Balance role. init registers it with no group name, after
// shopCentreInit has already added the library's class of the same name under "ShopCentre".
class MyAccountController : public KmrBaseController
{
    Q_OBJECT
public:
    MyAccountController() { setRole(ScreenRole::Balance); }
};
// The detail-screen test reads the opened screen's message_id through property(), which this
// MEMBER property serves.
class MessageDetailController : public KmrBaseController
{
    Q_OBJECT
    Q_PROPERTY(QString message_id MEMBER message_id)
public:
    QString message_id;
};
} // namespace

class TestAlerts : public QObject
{
    Q_OBJECT

private slots:
    // Library setup for the whole run. shopCentreInit ignores any later calls.
    void initTestCase();
    // Each test gets its own AppTestEnv, and the two local screens are registered after it is
    // made.
    void init();
    void cleanup();

    void reloginAlertIsOneAlertWithTheLatestText();
    void reloginAlertButtons_data();
    void reloginAlertButtons();
    void noticeAlertNeedsTextAndTitle_data();
    void noticeAlertNeedsTextAndTitle();
    void noticeAlertActsOnTheLatestNotice_data();
    void noticeAlertActsOnTheLatestNotice();
    void toastRecordsAndShows();
    void toastOnAScreenNotOnShowIsOnlyRecorded();

private:
    // Stores the session under ShopSessionKey as a JSON string, which NSUtil::shop_Session() reads
    // back.
    void storeSession(const QString &session)
    {
        UserDefaults::standard().setValue(UserDefaults::ShopSessionKey, JsonValue(session));
    }

    std::unique_ptr<AppTestEnv> m_env;
};

void TestAlerts::initTestCase()
{
    shopOrdersInit();
    shopCentreInit();
}

void TestAlerts::init()
{
    m_env = std::make_unique<AppTestEnv>();
    ScreenRegistry::add<MyAccountController>();
    ScreenRegistry::add<MessageDetailController>();
}

void TestAlerts::cleanup()
{
    m_env.reset();
}

// The relogin alert is one shared AlertModel. A second alertDialog call returns the same object,
// now with the latest text, no title and the buttons 取消 and 去登录, and it stays visible.
void TestAlerts::reloginAlertIsOneAlertWithTheLatestText()
{
    AlertViewUtil *util = AlertViewUtil::sharedManager();
    QCOMPARE(AlertViewUtil::sharedManager(), util);
    AlertModel *first = util->alertDialog(QStringLiteral("您的帐号在别地方登录了,请重新登录"));
    first->show();
    AlertModel *second = util->alertDialog(QStringLiteral("登录会话过期，请重新登录"));
    QCOMPARE(second, first);
    QCOMPARE(second->message(), QStringLiteral("登录会话过期，请重新登录"));
    QVERIFY(second->title().isEmpty());
    QCOMPARE(second->buttons(), QStringList({"取消", "去登录"}));
    QVERIFY(second->isVisible());
}

// Button 0 ends the session and keeps the home root. Button 1 ends it and shows the sign-in root.
// Index 2 is past both buttons: it changes nothing and the alert stays open.
void TestAlerts::reloginAlertButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("signInShown");
    QTest::addColumn<bool>("sessionEnded");
    QTest::newRow("取消") << 0 << false << true;
    QTest::newRow("去登录") << 1 << true << true;
    QTest::newRow("no such button") << 2 << false << false;
}

void TestAlerts::reloginAlertButtons()
{
    QFETCH(int, button);
    QFETCH(bool, signInShown);
    QFETCH(bool, sessionEnded);

    // A session and a shop id are stored first, so the test can see whether the tap cleared them.
    storeSession(QStringLiteral("session-1"));
    UserDefaults::standard().setValue(UserDefaults::ShopIdKey, JsonValue(QStringLiteral("1001")));
    HomePage *home = m_env->app()->showHomePage();
    AlertModel *alert = AlertViewUtil::sharedManager()->alertDialog(KmrBaseController::SessionExpiredText);
    alert->show();
    alert->clickedButtonAtIndex(button);

    Navigator *nav = m_env->window();
    QCOMPARE(nav->rootKind(), signInShown ? Navigator::RootKind::SignIn : Navigator::RootKind::Home);
    if (signInShown) {
        QCOMPARE(nav->stack(0).size(), 1);
        QCOMPARE(nav->stack(0).at(0)->className(), QStringLiteral("LoginPage"));
    } else {
        QCOMPARE(nav->home(), home);
    }
    // The alert closes for either real button and stays open for index 2.
    QCOMPARE(alert->isVisible(), button > 1);
    // The session is over whichever button was tapped: the stored session and id go as at sign-out.
    QCOMPARE(NSUtil::shop_Session(), sessionEnded ? QString() : QStringLiteral("session-1"));
    QCOMPARE(NSUtil::shop_Id(), sessionEnded ? QString() : QStringLiteral("1001"));
}

// Both text and title must be present, even if empty. If either is missing, no alert is given.
void TestAlerts::noticeAlertNeedsTextAndTitle_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<std::optional<QString>>("title");
    QTest::addColumn<bool>("given");

    const std::optional<QString> none;
    QTest::newRow("both") << std::optional<QString>("余额变动") << std::optional<QString>("通知") << true;
    QTest::newRow("empty texts count") << std::optional<QString>("") << std::optional<QString>("") << true;
    QTest::newRow("no text") << none << std::optional<QString>("通知") << false;
    QTest::newRow("no title") << std::optional<QString>("余额变动") << none << false;
    QTest::newRow("neither") << none << none << false;
}

void TestAlerts::noticeAlertNeedsTextAndTitle()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(std::optional<QString>, title);
    QFETCH(bool, given);

    MessageAlertUtil *util = MessageAlertUtil::sharedManager();
    // A first notice is recorded so the test can check that a refused one leaves msg_id, type and
    // the message as they were.
    QVERIFY(util->alertDialog(QStringLiteral("before"), QStringLiteral("t"), QStringLiteral("1"), 1));
    AlertModel *alert = util->alertDialog(text, title, QStringLiteral("9"), 2);
    QCOMPARE(alert != nullptr, given);
    // Nothing is recorded for an alert not given.
    QCOMPARE(util->msg_id(), given ? QStringLiteral("9") : QStringLiteral("1"));
    QCOMPARE(util->type(), given ? 2 : 1);
    QCOMPARE(util->alertView()->message(), given ? *text : QStringLiteral("before"));
    if (given) {
        QCOMPARE(alert->title(), *title);
        QCOMPARE(alert->buttons(), QStringList({"以后再说", "去看看"}));
    }
}

void TestAlerts::noticeAlertActsOnTheLatestNotice_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("opened");

    // 去看看 opens the message detail when a session is stored and the sign-in root when the stored
    // session is empty. 以后再说 opens nothing.
    QTest::newRow("去看看 signed in") << "session-1" << 1 << "MessageDetailController";
    QTest::newRow("去看看 signed out") << "" << 1 << "LoginPage";
    QTest::newRow("以后再说") << "session-1" << 0 << "";
}

void TestAlerts::noticeAlertActsOnTheLatestNotice()
{
    QFETCH(QString, session);
    QFETCH(int, button);
    QFETCH(QString, opened);

    storeSession(session);
    HomePage *home = m_env->app()->showHomePage();
    MessageAlertUtil *util = MessageAlertUtil::sharedManager();
    // The first notice is shown, then replaced while still open.
    util->alertDialog(QStringLiteral("余额变动 +10"), QStringLiteral("余额"), QStringLiteral("5"), 1)->show();
    // A message notice arrives while the balance alert is open: the alert now speaks of it.
    AlertModel *alert =
        util->alertDialog(QStringLiteral("新消息"), QStringLiteral("消息"), QStringLiteral("7"), 2);
    alert->show();
    QCOMPARE(alert->title(), QStringLiteral("消息"));
    QCOMPARE(alert->message(), QStringLiteral("新消息"));

    alert->clickedButtonAtIndex(button);
    // Either button closes the alert.
    QVERIFY(!alert->isVisible());
    Navigator *nav = m_env->window();
    if (opened.isEmpty()) {
        QCOMPARE(nav->home(), home);
        // Nothing was pushed onto the first tab.
        QCOMPARE(nav->stack(0).size(), 1);
    } else if (opened == QLatin1String("LoginPage")) {
        QCOMPARE(nav->rootKind(), Navigator::RootKind::SignIn);
        QCOMPARE(nav->topScreen()->className(), opened);
    } else {
        QCOMPARE(nav->home(), home);
        ViewController *top = nav->topScreen();
        QCOMPARE(top->className(), opened);
        // The detail is for the latest notice's id 7, not the balance notice's 5, and it hides the
        // bottom bar.
        QCOMPARE(top->property("message_id").toString(), QStringLiteral("7"));
        QVERIFY(top->hidesBottomBarWhenPushed());
    }
}

void TestAlerts::toastRecordsAndShows()
{
    ToastService *toast = ToastService::instance();
    auto *screen = new KmrBaseController;
    m_env->window()->setSignInRoot(screen);

    // The arguments are text, duration in seconds, position and target screen. Center reads back
    // as "center".
    toast->makeToast(QStringLiteral("修改密码成功"), 3, ToastService::Center, screen);
    QVERIFY(toast->showing());
    QCOMPARE(toast->text(), QStringLiteral("修改密码成功"));
    QCOMPARE(toast->position(), QStringLiteral("center"));

    // Nothing shows "请求返回异常" with the same duration and position; it replaces the one on show.
    toast->makeToast(std::nullopt, 0.05, ToastService::Center, screen);
    QCOMPARE(toast->text(), QStringLiteral("请求返回异常"));
    const QList<ToastRecord> history = toast->history();
    QCOMPARE(history.size(), 2);
    // Each call adds a history record, even when it replaces the toast on show.
    QCOMPARE(history.at(0).seconds, 3.0);
    QCOMPARE(history.at(1).text, QStringLiteral("请求返回异常"));
    QCOMPARE(history.at(1).seconds, 0.05);
    QCOMPARE(history.at(1).position, QStringLiteral("center"));
    QCOMPARE(history.at(1).target, screen);
    QCOMPARE(history.at(1).targetClass, QStringLiteral("KmrBaseController"));
    QVERIFY(history.at(1).shown);

    // It goes by itself after its time.
    QVERIFY(waitUntil([toast] { return !toast->showing(); }));
    QCOMPARE(toast->history().size(), 2);
}

// A toast aimed at a screen that is not on show is recorded with shown false and does not replace
// the toast on show.
void TestAlerts::toastOnAScreenNotOnShowIsOnlyRecorded()
{
    ToastService *toast = ToastService::instance();
    HomePage *home = m_env->app()->showHomePage();
    ViewController *listRoot = home->tab(1)->rootScreen();
    // The send tab on show asks for the shop, which fails here without a network and says so.
    toast->clearHistory();
    toast->makeToast(QStringLiteral("on show"), 2, ToastService::Center, home);
    toast->makeToast(QStringLiteral("hidden tab"), 2, ToastService::Center, listRoot);
    QCOMPARE(toast->texts(), QStringList({"on show", "hidden tab"}));
    QVERIFY(!toast->history().at(1).shown);
    QCOMPARE(toast->text(), QStringLiteral("on show"));
    // hide() ends the toast on show at once.
    toast->hide();
    QVERIFY(!toast->showing());
}

QTEST_MAIN(TestAlerts)
#include "tst_alerts.moc"
