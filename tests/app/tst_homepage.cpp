// The home: tabs from the tab-page list, made by class name, its badge rule, and the opening of a
// balance or message notice onto its tabs.

#include "apptestenv.h"
#include "homeinfo.h"
#include "homepage.h"
#include "kmrlayout.h"
#include "navigationstack.h"
#include "shopcentre.h"
#include "shoporders.h"

#include <QPointer>
#include <QtTest>

namespace {
// Has no members of its own; openedNoticeWithoutHomeShowsSignIn expects a screen with the class
// name "LoginPage" at the top of the sign-in root.
class LoginPage : public KmrBaseController
{
    Q_OBJECT
};
// Records the notices it is told of.
class NoticeRecordingScreen : public KmrBaseController
{
    Q_OBJECT
public:
    // Appends one entry for each refresh, true when the notice carried info. The refresh tests
    // compare the list to {false}, which means the app refreshed the screen without passing any
    // info.
    void refershO2OTip(const std::optional<JPushInfo> &info) override { tips.append(info.has_value()); }
    // One entry per refershO2OTip call, in call order, so the list's size counts the refreshes.
    QList<bool> tips;
};
class MyAccountController : public NoticeRecordingScreen
{
    Q_OBJECT
public:
    // The Balance role is what makes app->isAccountPage() true while this screen is on top. Its
    // class name is also the one a type 1 notice must open.
    MyAccountController() { setRole(ScreenRole::Balance); }
};
class MessageCenterController : public NoticeRecordingScreen
{
    Q_OBJECT
public:
    // The MessageCentre role is what makes app->isMessageCenter() true while this screen is on
    // top.
    MessageCenterController() { setRole(ScreenRole::MessageCentre); }
};
class MessageDetailController : public KmrBaseController
{
    Q_OBJECT
    Q_PROPERTY(QString message_id MEMBER message_id)
public:
    QString message_id;
};
} // namespace

class TestHomePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pagesComeFromTheTabList();
    void pagesFollowTheKeyOrder();
    void homeBuildsOneStackPerTab();
    void badgeWhenTheHomeAppears_data();
    void badgeWhenTheHomeAppears();
    void openedNoticeGoesOntoATab_data();
    void openedNoticeGoesOntoATab();
    void openedNoticeOnItsOwnScreenRefreshesIt_data();
    void openedNoticeOnItsOwnScreenRefreshesIt();
    void openedNoticeWithoutHomeShowsSignIn();

private:
    // Made in init and destroyed in cleanup, so each data row starts from a fresh app, window and
    // navigation state.
    std::unique_ptr<AppTestEnv> m_env;
};

void TestHomePage::initTestCase()
{
    // Called once for the whole run, before any environment exists.
    shopOrdersInit();
    shopCentreInit();
}

void TestHomePage::init()
{
    m_env = std::make_unique<AppTestEnv>();
    // Registered after the environment is made, for each row; a notice opens the screen whose
    // class name it asks for, so the opened screen can be checked by that name.
    ScreenRegistry::add<MyAccountController>();
    ScreenRegistry::add<MessageDetailController>();
}

void TestHomePage::cleanup()
{
    // Destroying the environment here keeps screens pushed by one row out of the next.
    m_env.reset();
}

void TestHomePage::pagesComeFromTheTabList()
{
    const QList<HomeInfo> pages = HomeInfo::pages();
    QCOMPARE(pages.size(), 3);
    QStringList classes;
    for (const HomeInfo &page : pages) {
        classes.append(page.ID.text());
        QVERIFY(!page.name.text().isEmpty());
        // Every tab image has artwork.
        QVERIFY(!KmrLayout::imageSource(page.image.text()).isEmpty());
        QVERIFY(!KmrLayout::imageSource(page.selectImage.text()).isEmpty());
    }
    QCOMPARE(classes, QStringList({"KmrSendOrderPage", "KmrListOrderPage", "KmrSettingPage"}));
}

void TestHomePage::pagesFollowTheKeyOrder()
{
    // Pages follow the sorted keys, not the text order: "A" sorts before "a", "b" and "c", so they
    // come out as Upper, A, B, then the entry of "c". A null Title leaves the name undefined,
    // "UnLoad": "1" counts as true, and an entry that is a plain string still gives a page, with
    // an undefined ID.
    const QList<HomeInfo> pages = HomeInfo::pagesFromText(QStringLiteral(
        R"({"b": {"ClassName": "B", "Title": "二", "Image": "b.png", "SelectImage": "b_s.png", "UnLoad": true},
            "A": {"ClassName": "Upper", "Title": null},
            "a": {"ClassName": "A", "Title": "一", "UnLoad": "1"},
            "c": "not an entry"})"));
    QCOMPARE(pages.size(), 4);
    QCOMPARE(pages.at(0).ID.text(), QStringLiteral("Upper"));
    QVERIFY(pages.at(0).name.isUndefined());
    QCOMPARE(pages.at(1).ID.text(), QStringLiteral("A"));
    QVERIFY(pages.at(1).unLoad);
    QCOMPARE(pages.at(2).ID.text(), QStringLiteral("B"));
    QCOMPARE(pages.at(2).name.text(), QStringLiteral("二"));
    QCOMPARE(pages.at(2).image.text(), QStringLiteral("b.png"));
    QCOMPARE(pages.at(2).selectImage.text(), QStringLiteral("b_s.png"));
    QVERIFY(pages.at(3).ID.isUndefined());
    // Text that is not a list gives no pages.
    QVERIFY(HomeInfo::pagesFromText(QStringLiteral("[1, 2]")).isEmpty());
    QVERIFY(HomeInfo::pagesFromText(QStringLiteral("{")).isEmpty());
    // A page whose class is unknown makes no tab.
    QCOMPARE(HomeInfo::pageControllers(pages).size(), 0);
}

void TestHomePage::homeBuildsOneStackPerTab()
{
    HomePage *home = m_env->app()->showHomePage();
    // 247, 134, 66 is the hex colour F78642.
    QCOMPARE(home->tintColor(), QColor(247, 134, 66));
    QCOMPARE(home->count(), 3);
    QCOMPARE(home->selectedIndex(), 0);
    const QList<HomeInfo> pages = HomeInfo::pages();
    for (int i = 0; i < 3; ++i) {
        NavigationStack *stack = home->tab(i);
        // Depth 1 means each tab holds only its root screen.
        QCOMPARE(stack->depth(), 1);
        ViewController *root = stack->rootScreen();
        QCOMPARE(root->className(), pages.at(i).ID.text());
        QCOMPARE(root->title(), pages.at(i).name.text());
        QCOMPARE(stack->tabTitle(), pages.at(i).name.text());
        QCOMPARE(stack->tabImage(), pages.at(i).image.text());
        QCOMPARE(stack->tabSelectedImage(), pages.at(i).selectImage.text());
        QVERIFY(stack->badgeValue().isEmpty());
    }
    // The tab roots run the base's load steps without a back button.
    ViewController *sendRoot = home->tab(0)->rootScreen();
    QVERIFY(qobject_cast<KmrBaseController *>(sendRoot)->hasHUD());
    // The send tab's left button is its mode switch, not a back button.
    const BarButton *left = qobject_cast<KmrBaseController *>(sendRoot)->navigationLeft();
    QVERIFY(!left || left->image() != KmrBaseController::BackImage);
    QVERIFY(!qobject_cast<KmrBaseController *>(home->tab(1)->rootScreen())->navigationLeft());
    // Showing the home sets the app's first-page flag.
    QVERIFY(m_env->app()->isFirstPage());
}

void TestHomePage::badgeWhenTheHomeAppears_data()
{
    QTest::addColumn<qint64>("badgeNumber");
    QTest::addColumn<QString>("badge");
    // Only tab 1 carries the badge; zero and negative numbers give an empty badge.
    QTest::newRow("none") << qint64(0) << QString();
    QTest::newRow("three") << qint64(3) << QStringLiteral("3");
    // A count beyond 32 bits is shown in full, so the number is not cut down to an int on its way
    // to the badge.
    QTest::newRow("large") << qint64(1234567890123) << QStringLiteral("1234567890123");
    QTest::newRow("negative") << qint64(-2) << QString();
}

void TestHomePage::badgeWhenTheHomeAppears()
{
    QFETCH(qint64, badgeNumber);
    QFETCH(QString, badge);
    m_env->app()->setBadgeNumber(badgeNumber);
    HomePage *home = m_env->app()->showHomePage();
    QCOMPARE(home->badge(1), badge);
    QCOMPARE(m_env->window()->tabBadge(1), badge);
    QVERIFY(home->badge(0).isEmpty());
    QVERIFY(home->badge(2).isEmpty());
}

void TestHomePage::openedNoticeGoesOntoATab_data()
{
    QTest::addColumn<QList<int>>("depths");
    QTest::addColumn<bool>("firstPage");
    QTest::addColumn<bool>("listPage");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("tab");

    // When every tab is at its root, the flags choose the tab: first page gives 0, list page gives
    // 1, neither gives 2. Any tab deeper than its root overrides the flags, and the first such tab
    // wins. For example, {3, 2, 1} with the list flag set goes to tab 0, and {1, 1, 2} with the
    // first-page flag goes to tab 2.
    QTest::newRow("all at root, send tab last") << QList<int>{1, 1, 1} << true << false << 1 << 0;
    QTest::newRow("all at root, list tab last") << QList<int>{1, 1, 1} << false << true << 2 << 1;
    QTest::newRow("all at root, elsewhere") << QList<int>{1, 1, 1} << false << false << 1 << 2;
    QTest::newRow("list tab deeper") << QList<int>{1, 2, 1} << true << false << 2 << 1;
    QTest::newRow("first deep tab wins") << QList<int>{3, 2, 1} << false << true << 1 << 0;
    QTest::newRow("settings deeper") << QList<int>{1, 1, 2} << true << false << 2 << 2;
}

void TestHomePage::openedNoticeGoesOntoATab()
{
    QFETCH(QList<int>, depths);
    QFETCH(bool, firstPage);
    QFETCH(bool, listPage);
    QFETCH(int, type);
    QFETCH(int, tab);

    UserDefaults::standard().setValue(UserDefaults::ShopSessionKey, JsonValue("session-1"));
    AppDelegate *app = m_env->app();
    Navigator *nav = m_env->window();
    app->showHomePage();
    for (int i = 0; i < 3; ++i) {
        // The root counts as depth 1, so a depth of 3 pushes two screens.
        for (int d = 1; d < depths.at(i); ++d)
            nav->pushOnTab(i, new KmrBaseController, false);
    }
    app->setIsFirstPage(firstPage);
    app->setIsListPage(listPage);
    app->setIsSetPage(false);

    app->showMessageAndType(QStringLiteral("42"), type);

    // The chosen tab gains exactly one screen, the one the notice opened.
    QCOMPARE(nav->stack(tab).size(), depths.at(tab) + 1);
    ViewController *opened = nav->stack(tab).constLast();
    QCOMPARE(opened->className(),
             type == 1 ? QStringLiteral("MyAccountController") : QStringLiteral("MessageDetailController"));
    if (type == 2)
        QCOMPARE(opened->property("message_id").toString(), QStringLiteral("42"));
    // A screen that hides the bottom bar on push is why the tab bar is checked as hidden below.
    QVERIFY(opened->hidesBottomBarWhenPushed());
    // The tab pushed onto is brought on show, so the screen is seen.
    QCOMPARE(nav->selectedTab(), tab);
    QCOMPARE(nav->topScreen(), opened);
    QVERIFY(opened->isOnShow());
    QVERIFY(!nav->tabBarVisible());
    for (int i = 0; i < 3; ++i) {
        if (i != tab)
            QCOMPARE(nav->stack(i).size(), depths.at(i));
    }

    // Other types open nothing.
    app->showMessageAndType(QStringLiteral("42"), 3);
    // Type 3 pushes nothing, so the tab keeps the size the first notice left.
    QCOMPARE(nav->stack(tab).size(), depths.at(tab) + 1);
}

void TestHomePage::openedNoticeOnItsOwnScreenRefreshesIt_data()
{
    QTest::addColumn<bool>("messageCentre");
    QTest::newRow("balance screen") << false;
    QTest::newRow("message centre") << true;
}

void TestHomePage::openedNoticeOnItsOwnScreenRefreshesIt()
{
    QFETCH(bool, messageCentre);
    AppDelegate *app = m_env->app();
    Navigator *nav = m_env->window();
    app->showHomePage();
    // The cast gives both branches of the conditional the same type.
    NoticeRecordingScreen *screen = messageCentre
                                        ? static_cast<NoticeRecordingScreen *>(new MessageCenterController)
                                        : new MyAccountController;
    nav->push(screen);
    QCOMPARE(messageCentre ? app->isMessageCenter() : app->isAccountPage(), true);

    if (messageCentre)
        app->handlerMessage(QStringLiteral("7"));
    else
        app->handlerAccount(QStringLiteral("7"));
    // A notice whose screen is already on top refreshes it once, with no info, and pushes nothing.
    QCOMPARE(screen->tips, QList<bool>({false}));
    QCOMPARE(nav->topScreen(), screen);

    // The other kind of notice does not count that screen as its own.
    if (messageCentre)
        app->handlerAccount(QStringLiteral("7"));
    else
        app->handlerMessage(QStringLiteral("7"));
    QCOMPARE(screen->tips.size(), 1);
    // The other kind of notice pushes its own screen over this one instead of refreshing it.
    QVERIFY(nav->topScreen() != screen);
}

void TestHomePage::openedNoticeWithoutHomeShowsSignIn()
{
    AppDelegate *app = m_env->app();
    Navigator *nav = m_env->window();
    // No window root yet, as at launch.
    app->handlerAccount(QStringLiteral("1"));
    // With no root yet, a notice sets a sign-in root with LoginPage on top, instead of opening the
    // notice's screen.
    QCOMPARE(nav->rootKind(), Navigator::RootKind::SignIn);
    QCOMPARE(nav->topScreen()->className(), QStringLiteral("LoginPage"));
    // On the sign-in screen.
    QPointer<ViewController> signIn = nav->topScreen();
    app->handlerMessage(QStringLiteral("2"));
    QCOMPARE(nav->rootKind(), Navigator::RootKind::SignIn);
    // The root stays sign-in, but a second notice puts another screen on top.
    QVERIFY(nav->topScreen() != signIn.data());
}

QTEST_MAIN(TestHomePage)
#include "tst_homepage.moc"
