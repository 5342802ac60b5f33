// The password change against a loopback fixture server and the sandbox service: empty fields send
// nothing, the three texts go as typed, success toasts on the window's root and closes the screen,
// failures keep it, and at the sandbox the old password stops working.

#include "apptestenv.h"
#include "buttons.h"
#include "config.h"
#include "fixtureserver.h"
#include "homepage.h"
#include "modifypasswordcontroller.h"
#include "navigationstack.h"
#include "sandboxtesting.h"
#include "shopcentre.h"
#include "shoporders.h"

#include <QtTest>

// Each slot gets its own ServerTestEnv, which init builds and cleanup drops, so every test starts
// with a new fixture server and stored shop ids.
class TestModifyPassword : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyFieldSendsNothing_data();
    void emptyFieldSendsNothing();
    void textsAreSentAsTyped_data();
    void textsAreSentAsTyped();
    void successToastsOnTheRootAndCloses();
    void failureKeepsTheScreen();
    void backSendsNothing();
    void fontSizeByDevice_data();
    void fontSizeByDevice();
    void oldPasswordStopsWorkingInTheSandbox();

private:
    // The home with the screen pushed on the settings tab, on show.
    ModifyPasswordController *open();

    // This is created in init and reset in cleanup. open() and every test dereference it, so they
    // depend on init having run first.
    std::unique_ptr<ServerTestEnv> m_env;
};

void TestModifyPassword::initTestCase()
{
    // These are called once for the whole run, before any test's environment exists.
    shopOrdersInit();
    shopCentreInit();
    // The tab roots' own requests would take the fixture answers queued for the screen under test.
    useQuietTabRoots(true);
}

void TestModifyPassword::init()
{
    m_env = std::make_unique<ServerTestEnv>();
    // If this check fails inside init, QtTest skips the test function, so no test body runs
    // against a server that is not listening.
    QVERIFY(m_env->server.isListening());
    // The ids are stored before each test. The "no stored ids" row of textsAreSentAsTyped removes
    // them again and then expects shop_id and shop_session to drop out of the request params.
    ServerTestEnv::storeShopIds();
}

void TestModifyPassword::cleanup()
{
    m_env.reset();
}

ModifyPasswordController *TestModifyPassword::open()
{
    m_env->app()->showHomePage();
    // Tab 2 is the stack the tests later read with stack(2). Popping the pushed screen brings that
    // stack back to one entry.
    m_env->window()->selectTab(2);
    // A failed cast and a refused push both return nullptr, and every caller checks for that with
    // QVERIFY.
    auto *page = qobject_cast<ModifyPasswordController *>(
        ScreenRegistry::create(QStringLiteral("ModifyPasswordController")));
    if (!page)
        return nullptr;
    page->setHidesBottomBarWhenPushed(true);
    return m_env->window()->push(page) ? page : nullptr;
}

void TestModifyPassword::emptyFieldSendsNothing_data()
{
    QTest::addColumn<QStringList>("texts");
    // Each row empties exactly one field, in the same order as the setters: old, new, repeat.
    QTest::newRow("old empty") << QStringList{"", "b", "b"};
    QTest::newRow("new empty") << QStringList{"a", "", "b"};
    QTest::newRow("repeat empty") << QStringList{"a", "b", ""};
}

void TestModifyPassword::emptyFieldSendsNothing()
{
    QFETCH(QStringList, texts);
    ModifyPasswordController *page = open();
    QVERIFY(page);
    QCOMPARE(page->title(), QStringLiteral("修改密码"));
    page->setOldPasswordText(texts.at(0));
    page->setPasswordText(texts.at(1));
    page->setConfirmText(texts.at(2));
    page->buttonConfirm()->click();
    // The 50 ms wait gives an asynchronous request time to reach the server before its count is
    // read as zero.
    QTest::qWait(50);
    QCOMPARE(m_env->server.receivedCount(), 0);
    QVERIFY(ToastService::instance()->history().isEmpty());
    QCOMPARE(m_env->window()->topScreen(), page);
    // The typed text survives the refusal: "" in the first row, "a" in the other two.
    QCOMPARE(page->old_pwd(), texts.at(0));
}

void TestModifyPassword::textsAreSentAsTyped_data()
{
    QTest::addColumn<bool>("idsStored");
    QTest::addColumn<QStringList>("texts");
    // A mismatched repeat and whitespace-only texts still count as filled, so both rows send their
    // texts unchanged, unlike the empty-field rows.
    QTest::newRow("repeat differs") << true << QStringList{"old1", "new12345", "new54321"};
    QTest::newRow("blanks count") << true << QStringList{" ", "  ", " \t"};
    QTest::newRow("no stored ids") << false << QStringList{"old1", "n", "n"};
}

void TestModifyPassword::textsAreSentAsTyped()
{
    QFETCH(bool, idsStored);
    QFETCH(QStringList, texts);
    if (!idsStored) {
        UserDefaults::standard().remove(UserDefaults::ShopIdKey);
        UserDefaults::standard().remove(UserDefaults::ShopSessionKey);
    }
    // A held reply stays back until releaseHeld, which keeps the first change running while the
    // second tap happens.
    m_env->server.enqueue(FixtureServer::envelopeReply(JsonValue()).held());
    ModifyPasswordController *page = open();
    QVERIFY(page);
    page->setOldPasswordText(texts.at(0));
    page->setPasswordText(texts.at(1));
    page->setConfirmText(texts.at(2));
    page->click(1);
    // A second tap while the first change runs sends nothing more.
    page->click(1);
    // The test waits for the first request, then waits 50 ms more so that a late duplicate would
    // be counted before it asserts exactly one.
    QVERIFY(m_env->server.waitForRequests(1));
    QTest::qWait(50);
    QCOMPARE(m_env->server.receivedCount(), 1);
    const FixtureServer::ReceivedRequest request = m_env->server.lastReceived();
    QCOMPARE(request.serviceMethod, QStringLiteral("shop.change_password"));
    QStringList keys = {"old_password", "new_password", "repeat_password"};
    if (idsStored)
        keys = QStringList{"shop_id", "shop_session"} + keys;
    // Comparing keys() as lists checks order as well as membership. With ids stored, the expected
    // order is shop_id, shop_session, old_password, new_password, repeat_password.
    QCOMPARE(request.params.keys(), keys);
    QCOMPARE(request.params.value("old_password").toString(), texts.at(0));
    QCOMPARE(request.params.value("new_password").toString(), texts.at(1));
    QCOMPARE(request.params.value("repeat_password").toString(), texts.at(2));
    // Releasing the held reply lets the pending request finish before cleanup drops the
    // environment.
    m_env->server.releaseHeld();
}

void TestModifyPassword::successToastsOnTheRootAndCloses()
{
    m_env->server.enqueue(FixtureServer::envelopeReply(JsonValue()));
    ModifyPasswordController *page = open();
    QVERIFY(page);
    page->setOldPasswordText(QStringLiteral("a"));
    page->setPasswordText(QStringLiteral("b"));
    page->setConfirmText(QStringLiteral("b"));
    page->click(1);
    Navigator *nav = m_env->window();
    // On success the screen is popped. The wait ends once tab 2 holds only its root, which must
    // then be the top screen.
    QVERIFY(waitUntil([nav] { return nav->stack(2).size() == 1; }));
    QCOMPARE(nav->topScreen(), nav->stack(2).first());
    const QList<ToastRecord> toasts = ToastService::instance()->history();
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.first().text, QStringLiteral("修改密码成功"));
    QCOMPARE(toasts.first().seconds, 3.0);
    // The toast is aimed at HomePage, the window's root, not at the screen that was just popped,
    // and it is recorded as shown for 3 seconds.
    QCOMPARE(toasts.first().targetClass, QStringLiteral("HomePage"));
    QVERIFY(toasts.first().shown);
    // The sign-in state stays.
    QCOMPARE(UserDefaults::standard().value(UserDefaults::ShopSessionKey).text(), QStringLiteral("s7"));
}

void TestModifyPassword::failureKeepsTheScreen()
{
    // The failure reply carries code 20002 and a message. The toast repeats that message as given,
    // for 2 seconds rather than the success's 3.
    m_env->server.enqueue(FixtureServer::envelopeReply(JsonValue(), 20002, QStringLiteral("原密码错误")));
    ModifyPasswordController *page = open();
    QVERIFY(page);
    page->setOldPasswordText(QStringLiteral("a"));
    page->setPasswordText(QStringLiteral("b"));
    page->setConfirmText(QStringLiteral("c"));
    page->click(1);
    QVERIFY(waitUntil([] { return !ToastService::instance()->history().isEmpty(); }));
    QCOMPARE(ToastService::instance()->history().first().text, QStringLiteral("原密码错误"));
    QCOMPARE(ToastService::instance()->history().first().seconds, 2.0);
    QCOMPARE(m_env->window()->topScreen(), page);
    // The mismatched repeat "c" stays typed, so the user can correct it on the same screen.
    QCOMPARE(page->confirmText(), QStringLiteral("c"));
}

void TestModifyPassword::backSendsNothing()
{
    ModifyPasswordController *page = open();
    QVERIFY(page);
    page->setOldPasswordText(QStringLiteral("a"));
    page->setPasswordText(QStringLiteral("b"));
    page->setConfirmText(QStringLiteral("b"));
    QVERIFY(page->navigationLeft());
    QCOMPARE(page->navigationLeft()->image(), QStringLiteral("ic_back.png"));
    // Going back pops the screen at once: the stack size is checked before any waiting, and only
    // afterwards is the server confirmed to have received nothing.
    page->navigationLeft()->click();
    QCOMPARE(m_env->window()->stack(2).size(), 1);
    QTest::qWait(50);
    QCOMPARE(m_env->server.receivedCount(), 0);
}

void TestModifyPassword::fontSizeByDevice_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("size");
    // Rows use the form idiom:WxH. Heights 480 and 568 give 14 and 667 gives 16. A 568 screen with
    // no idiom also gives 14, and the pad gives 16.
    QTest::newRow("phone 480") << "phone:320x480" << 14;
    QTest::newRow("phone 568") << "phone:320x568" << 14;
    QTest::newRow("phone 667") << "phone:375x667" << 16;
    QTest::newRow("no idiom 568") << "none:320x568" << 14;
    QTest::newRow("pad") << "pad:768x1024" << 16;
}

void TestModifyPassword::fontSizeByDevice()
{
    QFETCH(QString, device);
    QFETCH(int, size);
    const std::optional<DeviceProfile> profile = DeviceProfile::parse(device);
    // This stops the row before *profile is dereferenced when the device string does not parse.
    QVERIFY(profile);
    QCOMPARE(ModifyPasswordController::fontSizeFor(*profile), size);
}

void TestModifyPassword::oldPasswordStopsWorkingInTheSandbox()
{
    SandboxServer sandbox(testOptions());
    // A return of 0 means the sandbox did not start, and its error text becomes the failure
    // message.
    QVERIFY2(sandbox.start(0) != 0, qPrintable(sandbox.errorText()));
    // From here on the app talks to the sandbox, not to the fixture server's queued replies.
    m_env->useEndpoint(sandbox.endpoint());
    const QString oldPassword = testOptions().demoPassword;
    const QString newPassword = QStringLiteral("changed-2026");
    QVERIFY(signInAs(SandboxService::DemoPhone, oldPassword));

    ModifyPasswordController *page = open();
    QVERIFY(page);
    page->setOldPasswordText(oldPassword);
    page->setPasswordText(newPassword);
    page->setConfirmText(newPassword);
    page->click(1);
    QVERIFY(waitUntil([] { return !ToastService::instance()->history().isEmpty(); }));
    // Exactly one toast, the success text, is allowed. Any extra toast fails the comparison.
    QCOMPARE(ToastService::instance()->texts(), QStringList{QStringLiteral("修改密码成功")});

    // Refusing the old password and accepting the new one shows that the change took effect on the
    // sandbox account itself.
    QVERIFY(!signInAs(SandboxService::DemoPhone, oldPassword));
    QVERIFY(signInAs(SandboxService::DemoPhone, newPassword));
}

QTEST_MAIN(TestModifyPassword)
#include "tst_modifypassword.moc"
