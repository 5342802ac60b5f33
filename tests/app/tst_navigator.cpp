// The Navigator and its stacks: hook order on push, pop, tab switch and root replacement, release
// of screens that leave the window, child screens, the tab bar and the screen in front.

#include "apptestenv.h"
#include "config.h"
#include "fixtureserver.h"
#include "homepage.h"
#include "navigationstack.h"
#include "operations.h"
#include "platformapp.h"

#include <QPointer>
#include <QtTest>

namespace {
// On an answer it opens a further screen; on a failure it toasts (the base).
class RequestingScreen : public LoggingScreen
{
public:
    using LoggingScreen::LoggingScreen;
    // The answer is pushed through this screen's own push(), so an answer that still reached a
    // closed screen would add a screen to stack 0. The late-answer test checks that stack 0 stays
    // at one screen.
    void opSuccess(const QVariant &) override { push(new KmrBaseController); }
};
} // namespace

// Each test gets a fresh AppTestEnv from init(). Every screen it makes writes its hook calls into
// the one shared m_log, so a single QCOMPARE can check the order across several screens.
class TestNavigator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pushAndPopRunHooksInPlatformOrder();
    void popToAndPopToRootReleaseTheScreensAbove();
    void rootReplacementReleasesTheOldRoot();
    void tabRootsLoadWhenFirstShown();
    void pushOntoATabNotOnShowWaitsForIt();
    void screenThatLeftItsStackNavigatesNoMore();
    void lateAnswerToAClosedScreenReachesNothing_data();
    void lateAnswerToAClosedScreenReachesNothing();
    void childScreenLoadsWithoutAppearing();
    void tabBarHidesWhileAPushedScreenAsks();
    void screenInFrontIsTheRoot();
    void screenInFrontComesFromTheProvider();
    void memoryWarningReachesEveryLoadedScreen();

private:
    // The log entries look like "<name>.<hook>", for example "A.load" or "B.willAppear". The
    // screen has no parent until a test hands it to the navigator.
    LoggingScreen *screen(const QString &name) { return new LoggingScreen(name, &m_log); }
    // Returns the log and clears it, so that each QCOMPARE sees only the hooks run since the
    // previous call.
    QStringList takeLog()
    {
        QStringList l = m_log;
        m_log.clear();
        return l;
    }

    QStringList m_log;
    std::unique_ptr<AppTestEnv> m_env;
};

void TestNavigator::init()
{
    m_log.clear();
    // The environment is rebuilt for every test, so no stack, root or tab state carries over from
    // the previous test.
    m_env = std::make_unique<AppTestEnv>();
    // Tab roots that log, under the names the tab-page list gives.
    const QStringList roots = {"KmrSendOrderPage", "KmrListOrderPage", "KmrSettingPage"};
    // Each factory captures i, so tab i's root logs as "T<i>". For example, KmrListOrderPage is
    // tab 1 and logs "T1.load". Each call to the factory makes a new screen.
    for (int i = 0; i < roots.size(); ++i)
        ScreenRegistry::add(roots.at(i), [this, i] { return screen(QStringLiteral("T%1").arg(i)); });
}

void TestNavigator::cleanup()
{
    // The environment is torn down before the log is cleared, so hooks run during teardown never
    // leak into the next test.
    m_env.reset();
    m_log.clear();
}

void TestNavigator::pushAndPopRunHooksInPlatformOrder()
{
    Navigator *nav = m_env->window();
    LoggingScreen *a = screen("A");
    // Setting the root loads the screen and runs the appear hooks straight away, with nothing on
    // screen beneath it.
    nav->setSignInRoot(a);
    QCOMPARE(nav->rootKind(), Navigator::RootKind::SignIn);
    QCOMPARE(takeLog(), QStringList({"A.load", "A.willAppear", "A.didAppear"}));

    // b is held in a QPointer because the pop below deletes it later, not at once. The pointer is
    // how the test sees the deletion after flushDeletions().
    QPointer<LoggingScreen> b = screen("B");
    QVERIFY(nav->push(b));
    // The pushed screen loads first. Then the disappear and appear hooks interleave: both will*
    // hooks run before both did* hooks.
    QCOMPARE(takeLog(),
             QStringList({"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    QCOMPARE(nav->stack(0), QList<ViewController *>({a, b}));
    QCOMPARE(nav->topScreen(), b.data());
    QCOMPARE(b->navigationController(), nav->signInStack());

    QVERIFY(nav->pop());
    QCOMPARE(takeLog(), QStringList({"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    QCOMPARE(nav->stack(0), QList<ViewController *>({a}));
    // Straight after the pop, b still exists but is no longer attached to a stack. It is deleted
    // only when the deferred deletions run.
    QVERIFY(!b.isNull() && !b->navigationController());
    AppTestEnv::flushDeletions();
    QVERIFY(b.isNull());

    // The root stays.
    QVERIFY(!nav->pop());
    QVERIFY(takeLog().isEmpty());
    QCOMPARE(nav->topScreen(), a);
}

// This test builds the stack A, B, C, D. C is covered at once by D and never becomes the top again
// before it is released.
void TestNavigator::popToAndPopToRootReleaseTheScreensAbove()
{
    Navigator *nav = m_env->window();
    LoggingScreen *a = screen("A");
    nav->setSignInRoot(a);
    LoggingScreen *b = screen("B");
    nav->push(b);
    QPointer<LoggingScreen> c = screen("C");
    QPointer<LoggingScreen> d = screen("D");
    nav->push(c);
    nav->push(d, false);
    takeLog();

    // C lies between B and the top, so it gets no hooks at all. C and D are both released.
    nav->popTo(b);
    // Only the top screen and the one uncovered see the change.
    QCOMPARE(takeLog(), QStringList({"D.willDisappear", "B.willAppear", "D.didDisappear", "B.didAppear"}));
    QCOMPARE(nav->stack(0), QList<ViewController *>({a, b}));
    AppTestEnv::flushDeletions();
    QVERIFY(c.isNull());
    QVERIFY(d.isNull());

    nav->popToRoot();
    QCOMPARE(takeLog(), QStringList({"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    QCOMPARE(nav->stack(0), QList<ViewController *>({a}));

    // A screen that is not in the stack changes nothing.
    LoggingScreen stranger(QStringLiteral("S"), &m_log);
    nav->popTo(&stranger);
    QCOMPARE(nav->stack(0), QList<ViewController *>({a}));
    QVERIFY(takeLog().isEmpty());
}

void TestNavigator::rootReplacementReleasesTheOldRoot()
{
    Navigator *nav = m_env->window();
    QPointer<LoggingScreen> a = screen("A");
    nav->setSignInRoot(a);
    QPointer<LoggingScreen> b = screen("B");
    nav->push(b);
    // The sign-in stack itself is watched, to check that it is released together with its screens.
    QPointer<NavigationStack> oldStack = nav->signInStack();
    takeLog();

    QPointer<HomePage> home = m_env->app()->showHomePage();
    // Replacing the root works like a push. Only the top screen B disappears; A is covered and
    // gets no hooks. T0 loads and appears.
    QCOMPARE(takeLog(),
             QStringList({"B.willDisappear", "T0.load", "T0.willAppear", "B.didDisappear", "T0.didAppear"}));
    QCOMPARE(nav->rootKind(), Navigator::RootKind::Home);
    QCOMPARE(nav->home(), home.data());
    QCOMPARE(nav->selectedTab(), 0);
    // Three stacks, one for each tab page registered in init().
    QCOMPARE(nav->stackCount(), 3);
    // Released with the old root, the screen under the top one included.
    QVERIFY(oldStack && !oldStack->contains(a));
    AppTestEnv::flushDeletions();
    QVERIFY(a.isNull());
    QVERIFY(b.isNull());
    QVERIFY(oldStack.isNull());

    // A new home replaces the whole previous one.
    QPointer<ViewController> oldTabRoot = nav->stack(0).value(0);
    m_env->app()->showHomePage();
    QVERIFY(nav->home() != home.data());
    AppTestEnv::flushDeletions();
    QVERIFY(home.isNull());
    QVERIFY(oldTabRoot.isNull());
    // T0 shows up twice: the old home's T0 disappears, and a new T0 from the registry loads and
    // appears.
    QCOMPARE(takeLog(), QStringList({"T0.willDisappear", "T0.load", "T0.willAppear", "T0.didDisappear",
                                     "T0.didAppear"}));
}

void TestNavigator::tabRootsLoadWhenFirstShown()
{
    Navigator *nav = m_env->window();
    m_env->app()->showHomePage();
    QCOMPARE(takeLog(), QStringList({"T0.load", "T0.willAppear", "T0.didAppear"}));
    // Tab 1's root exists as soon as the home does, but its view loads only when the tab is first
    // selected.
    QVERIFY(!nav->stack(1).at(0)->isViewLoaded());

    nav->selectTab(1);
    QCOMPARE(nav->selectedTab(), 1);
    QCOMPARE(takeLog(), QStringList({"T0.willDisappear", "T1.load", "T1.willAppear", "T0.didDisappear",
                                     "T1.didAppear"}));

    nav->selectTab(0);
    QCOMPARE(takeLog(),
             QStringList({"T1.willDisappear", "T0.willAppear", "T1.didDisappear", "T0.didAppear"}));

    // The tab on show and indices out of range change nothing.
    nav->selectTab(0);
    // There are three tabs (0 to 2), so 3 and -1 are out of range.
    nav->selectTab(3);
    nav->selectTab(-1);
    QCOMPARE(nav->selectedTab(), 0);
    QVERIFY(takeLog().isEmpty());
}

void TestNavigator::pushOntoATabNotOnShowWaitsForIt()
{
    Navigator *nav = m_env->window();
    m_env->app()->showHomePage();
    takeLog();

    LoggingScreen *x = screen("X");
    // The pushed screen joins stack 2, after T2, without any hooks, because tab 2 is not on show.
    QVERIFY(nav->pushOnTab(2, x));
    QVERIFY(takeLog().isEmpty());
    QVERIFY(!x->isViewLoaded());
    QCOMPARE(nav->stack(2).size(), 2);

    // Selecting tab 2 shows its top screen, X, which loads now. T2 stays unloaded.
    nav->selectTab(2);
    // The tab's root never comes on show: the pushed screen is its top.
    QCOMPARE(takeLog(),
             QStringList({"T0.willDisappear", "X.load", "X.willAppear", "T0.didDisappear", "X.didAppear"}));
    QVERIFY(!nav->stack(2).at(0)->isViewLoaded());
}

void TestNavigator::screenThatLeftItsStackNavigatesNoMore()
{
    Navigator *nav = m_env->window();
    LoggingScreen *a = screen("A");
    nav->setSignInRoot(a);
    QPointer<LoggingScreen> b = screen("B");
    nav->push(b);
    nav->pop();
    takeLog();

    // Until the event loop deletes it, a popped screen may still get a late answer; whatever it
    // then tries stays off the screen.
    QVERIFY(b);
    QPointer<LoggingScreen> c = screen("C");
    // The refused push must not keep c alive either: c is gone after the flush below.
    QVERIFY(!b->push(c));
    QVERIFY(!b->pop());
    b->makeToast(QStringLiteral("late"));
    QCOMPARE(nav->stack(0), QList<ViewController *>({a}));
    QVERIFY(takeLog().isEmpty());
    // The toast is recorded in the history, but it is marked as not shown and nothing is showing.
    QCOMPARE(ToastService::instance()->history().size(), 1);
    QVERIFY(!ToastService::instance()->history().constLast().shown);
    QVERIFY(!ToastService::instance()->showing());
    AppTestEnv::flushDeletions();
    QVERIFY(b.isNull());
    QVERIFY(c.isNull());
}

void TestNavigator::lateAnswerToAClosedScreenReachesNothing_data()
{
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("answer") << true;
    QTest::newRow("failure") << false;
}

// Runs once per row of the data function: with a reply envelope (the "answer" row) and with an
// HTML 500 (the "failure" row).
void TestNavigator::lateAnswerToAClosedScreenReachesNothing()
{
    QFETCH(bool, succeeds);
    FixtureServer server;
    QVERIFY(server.isListening());
    // The endpoint is pointed at the local FixtureServer. The scope guard puts the saved Config
    // back even when a QVERIFY returns early.
    const Config saved = Config::current();
    Config config = saved;
    config.endpoint = server.url();
    Config::setCurrent(config);
    auto restore = qScopeGuard([&saved] { Config::setCurrent(saved); });
    // held() keeps the reply back until releaseHeld(), so the request is still in flight when the
    // screen is closed.
    server.enqueue((succeeds ? FixtureServer::envelopeReply(JsonObject{{"shop_id", "1"}})
                             : FixtureServer::Reply(500, "<html>down</html>"))
                       .held());

    Navigator *nav = m_env->window();
    m_env->app()->setHasNet(true);
    nav->setSignInRoot(screen("A"));
    QPointer<RequestingScreen> b = new RequestingScreen(QStringLiteral("B"), &m_log);
    nav->push(b);
    // The test keeps its own shared_ptr to the operation, so the operation outlives the screen it
    // was made for.
    std::shared_ptr<QvOperation> op = makeOperation<ShopInfoOperation>(b, JsonObject());
    b->setOperation(op);
    b->setHUD(true);
    op->executeOp();
    // Waiting until the server has the request makes sure the request was already sent before the
    // screen goes away.
    QVERIFY(server.waitForRequests(1));

    // The screen closes while its request runs; the request outlives it.
    nav->pop();
    AppTestEnv::flushDeletions();
    QVERIFY(b.isNull());
    // Toasts from earlier steps are dropped, so the history check at the end sees only what the
    // late answer caused.
    ToastService::reset();
    takeLog();
    server.releaseHeld();
    QVERIFY(waitUntil([&op] { return !op->isRunning(); }));

    // If the answer had reached the closed screen, opSuccess would have pushed a second screen. If
    // the failure had reached it, the failure would have toasted.
    QCOMPARE(nav->stack(0).size(), 1);
    QVERIFY(takeLog().isEmpty());
    QVERIFY(ToastService::instance()->history().isEmpty());
}

void TestNavigator::childScreenLoadsWithoutAppearing()
{
    Navigator *nav = m_env->window();
    LoggingScreen *a = screen("A");
    nav->setSignInRoot(a);
    QPointer<LoggingScreen> b = screen("B");
    nav->push(b);
    takeLog();

    QPointer<LoggingScreen> child = screen("Child");
    // A child loads but runs no appear hooks. It gets the HUD and is recorded on its parent
    // screen.
    nav->presentChild(b, child);
    QCOMPARE(takeLog(), QStringList({"Child.load"}));
    QVERIFY(child->hasHUD());
    QCOMPARE(b->childScreens(), QList<ViewController *>({child}));
    QCOMPARE(child->parentScreen(), b.data());
    QVERIFY(child->isVisible());

    nav->dismissChild(child);
    QVERIFY(b->childScreens().isEmpty());
    AppTestEnv::flushDeletions();
    QVERIFY(child.isNull());

    // A child goes with the screen it was shown over.
    child = screen("Child2");
    nav->presentChild(b, child);
    // Popping b also releases the child shown over it. No dismissChild() call is needed.
    nav->pop();
    AppTestEnv::flushDeletions();
    QVERIFY(b.isNull());
    QVERIFY(child.isNull());
}

void TestNavigator::tabBarHidesWhileAPushedScreenAsks()
{
    Navigator *nav = m_env->window();
    m_env->app()->showHomePage();
    QVERIFY(nav->tabBarVisible());

    LoggingScreen *x = screen("X");
    // The flag is set on x before the push. The bar then stays hidden for as long as x is in the
    // selected tab's stack, even under Y.
    nav->setTabBarHidden(x, true);
    nav->push(x);
    QVERIFY(!nav->tabBarVisible());
    // Still hidden under a further screen.
    nav->push(screen("Y"));
    QVERIFY(!nav->tabBarVisible());
    // Other tabs show it.
    nav->selectTab(1);
    QVERIFY(nav->tabBarVisible());
    nav->selectTab(0);
    QVERIFY(!nav->tabBarVisible());
    // popToRoot() removes x and Y, so nothing left in the stack asks for the bar to be hidden.
    nav->popToRoot();
    QVERIFY(nav->tabBarVisible());
}

void TestNavigator::screenInFrontIsTheRoot()
{
    Navigator *nav = m_env->window();
    // With no root set, nothing is in front and the window is not key.
    QCOMPARE(Navigator::getCurrentVC(), nullptr);
    QVERIFY(!nav->isKeyAndVisible());
    QCOMPARE(nav->rootKind(), Navigator::RootKind::None);

    nav->setSignInRoot(screen("A"));
    // While signing in, the screen in front is the sign-in stack itself, not screen A.
    QCOMPARE(Navigator::getCurrentVC(), nav->signInStack());
    HomePage *home = m_env->app()->showHomePage();
    QCOMPARE(Navigator::getCurrentVC(), home);

    nav->setTabBadge(1, QStringLiteral("3"));
    QCOMPARE(nav->tabBadge(1), QStringLiteral("3"));
    // The badge text is stored on the home's tab item, so it can be read through either the
    // navigator or the home.
    QCOMPARE(home->tab(1)->badgeValue(), QStringLiteral("3"));
}

// Without a provider nothing is in front; the provider is asked on every call.
void TestNavigator::screenInFrontComesFromTheProvider()
{
    Navigator::setCurrentVCProvider({});
    QCOMPARE(Navigator::getCurrentVC(), nullptr);
    ViewController screen;
    ViewController *front = nullptr;
    // front is captured by reference, which is why the provider is cleared below while front is
    // still in scope.
    Navigator::setCurrentVCProvider([&] { return front; });
    QCOMPARE(Navigator::getCurrentVC(), nullptr);
    front = &screen;
    QCOMPARE(Navigator::getCurrentVC(), &screen);
    Navigator::setCurrentVCProvider({});
    QCOMPARE(Navigator::getCurrentVC(), nullptr);
}

// The platform's warning reaches, through the application delegate, every screen that has loaded,
// on every tab, pushed or shown over another; screens never shown are not told.
void TestNavigator::memoryWarningReachesEveryLoadedScreen()
{
    PlatformApp system;
    Platform platform;
    platform.application = &system;
    // The warning is raised through this PlatformApp, so the application delegate has to be given
    // it as the platform's application.
    m_env->app()->setPlatform(platform);
    Navigator *nav = m_env->window();
    m_env->app()->showHomePage();
    QVERIFY(nav->push(screen("X")));
    nav->selectTab(2);
    nav->presentChild(nav->topScreen(), screen("C"));
    QVERIFY(nav->pushOnTab(1, screen("Y")));
    takeLog();

    system.raiseMemoryWarning();
    // T0 and X are on tab 0, and C is the child of T2. T1 never loaded, and Y was pushed onto a
    // tab that was never shown, so neither gets the warning.
    QCOMPARE(takeLog(),
             QStringList({"T0.memoryWarning", "X.memoryWarning", "T2.memoryWarning", "C.memoryWarning"}));

    // Before the sign-in: the screens of the sign-in stack.
    nav->setSignInRoot(screen("S"));
    AppTestEnv::flushDeletions();
    takeLog();
    system.raiseMemoryWarning();
    QCOMPARE(takeLog(), QStringList({"S.memoryWarning"}));
}

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
