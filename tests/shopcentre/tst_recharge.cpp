// Top-up: choosing and checking the amount, one payment per tap, the wallet road (the kit's status,
// the payment checks and the success page with the amount sent), malformed orders, the messaging-app
// road; and against the sandbox a real top-up through the desktop wallet, whose return address comes
// back through the URL handler, and return addresses that must change nothing.

#include "amounttext.h"
#include "buttons.h"
#include "centretestenv.h"
#include "myaccountcontroller.h"
#include "rechargepage.h"
#include "rechargesuccesscontroller.h"
#include "timerphase.h"
#include "walletkit.h"

#include <QDesktopServices>
#include <QtTest>

namespace {
// Drives the top-up page against a fixture server with fake wallet and messaging kits, and against
// a sandbox service with the desktop wallet. Each test gets a fresh CentreTestEnv in init, with
// the pause before a payment check cut to 20 ms so that polling rows run fast; the timing and
// sandbox tests set it back to 2000 ms themselves. showRecharge reaches the page the way a shop
// does, from the balance screen, and requests filters what the server received by service method.
// Answers are queued per service method before the tap that asks for them, and WalletOrder is the
// order text the wallet must receive unchanged.
const QString WalletOrder = QStringLiteral("out_trade_no=\"sn-1\"&total_fee=\"300.00\"&sign=\"x\"");

// Wraps data in the server's usual envelope as raw bytes, so malformedOrder_data can hand the page
// answers whose data has the wrong shape.
QByteArray walletAnswer(const JsonValue &data)
{
    return FixtureServer::envelope(data);
}
// A well-formed pay.add answer for the wallet road: the payment number and the order text for the
// wallet; an empty paySn gives the "empty pay_sn" malformed row.
JsonObject walletData(const QString &paySn = QStringLiteral("sn-1"))
{
    return JsonObject{{"pay_sn", paySn}, {"request", WalletOrder}};
}
// A pay.get answer whose is_finish is the given text; walletRoad uses "1" for a finished payment
// and "0" for one still open.
FixtureServer::Reply finished(const QString &isFinish)
{
    return FixtureServer::envelopeReply(JsonValue(JsonObject{{"is_finish", isFinish}}));
}
} // namespace

// Each private slot runs as a test, and each _data slot feeds rows to the slot of the same name.
class TestRecharge : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void choosingTheAmount_data();
    void choosingTheAmount();
    void walletRoad_data();
    void walletRoad();
    void checkWaitsTwoFullSeconds();
    void oneTapOnePayment();
    void failedOrderEndsThePayment();
    void malformedOrder_data();
    void malformedOrder();
    void givenUpPaymentReturnsToNothing();
    void messagingRoad_data();
    void messagingRoad();
    void sandboxTopUp();
    void sandboxReturnAddressesChangeNothing();

private:
    // The balance screen on the settings tab and the top-up page pushed from it.
    RechargePage *showRecharge();
    // Every request the fixture server received for one service method, kept in the order
    // received.
    QList<FixtureServer::ReceivedRequest> requests(const QString &method) const;

    // Rebuilt in init and destroyed in cleanup, so no server queue or page state carries from one
    // row to the next.
    std::unique_ptr<CentreTestEnv> m_env;
};

void TestRecharge::init()
{
    // Shortens the pause between the wallet's success and the first pay.get, so that the
    // four-check rows don't wait seconds each.
    RechargePage::setCheckDelayMs(20);
    m_env = std::make_unique<CentreTestEnv>();
}

void TestRecharge::cleanup()
{
    m_env.reset();
    // The delay is a static setting of RechargePage and outlives the environment, so it is put
    // back to the two seconds the page is checked for in checkWaitsTwoFullSeconds.
    RechargePage::setCheckDelayMs(2000);
}

RechargePage *TestRecharge::showRecharge()
{
    // Pushes the balance screen on the settings tab and waits until its records stop refreshing,
    // so the tap below lands on a settled screen; either failure yields null, which each test
    // turns into a QVERIFY failure.
    auto *balance = m_env->pushOnSettingsTab<MyAccountController>(QStringLiteral("MyAccountController"));
    if (!balance || !waitUntil([balance] { return !balance->records()->isRefreshing(); }))
        return nullptr;
    QTest::qWait(50);
    // Item 2 of the balance screen opens the top-up page; the cast yields null if anything else
    // ends up on top.
    balance->click(2);
    return qobject_cast<RechargePage *>(m_env->env->window()->topScreen());
}

QList<FixtureServer::ReceivedRequest> TestRecharge::requests(const QString &method) const
{
    QList<FixtureServer::ReceivedRequest> found;
    for (const FixtureServer::ReceivedRequest &request : m_env->server.received()) {
        if (request.serviceMethod == method)
            found.append(request);
    }
    return found;
}

// Steps: "bN" taps quick amount N, "s" starts editing the field, "t<text>" types <text>.
void TestRecharge::choosingTheAmount_data()
{
    QTest::addColumn<QStringList>("steps");
    // selected is the quick-amount index the page reports after the steps, -1 when none is chosen;
    // sent is the total_fee text expected in pay.add, empty for rows that stop at a toast.
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("toast"); // "" when "pay.add" goes out
    QTest::addColumn<QString>("sent");
    // nothing is the toast for no amount at all, bad the toast for an amount the page refuses.
    const QString nothing = QStringLiteral("请选择或输入充值金额");
    const QString bad = QStringLiteral("请输入正确的金额");
    // Button 2 sends 300, button 3 sends 600 and button 8 sends 30000, per the rows below.
    QTest::newRow("300元") << QStringList{"b2"} << 2 << ""
                           << "300";
    // A second tap on the same button deselects it, leaving no amount.
    QTest::newRow("300元 tapped twice") << QStringList{"b2", "b2"} << -1 << nothing << "";
    QTest::newRow("another button replaces it") << QStringList{"b2", "b8"} << 8 << ""
                                                << "30000";
    // Starting to edit drops the button choice at once (the row that only starts editing also
    // reports -1), and the typed text becomes the amount.
    QTest::newRow("typing replaces the button") << QStringList{"b1", "s", "t50"} << -1 << ""
                                                << "50";
    QTest::newRow("editing without typing") << QStringList{"b1", "s"} << -1 << nothing << "";
    // Tapping a button after typing clears the field, so the button's amount is the one sent.
    QTest::newRow("a button empties the field") << QStringList{"s", "t50", "b3"} << 3 << ""
                                                << "600";
    // The typed text goes out as typed, not rewritten to two decimals.
    QTest::newRow("sent as typed") << QStringList{"s", "t12.5"} << -1 << ""
                                   << "12.5";
    QTest::newRow("nothing") << QStringList{} << -1 << nothing << "";
    // Each of these is refused before any request: letters, a sign, an exponent, zero written with
    // decimals, a third decimal and a leading blank.
    QTest::newRow("letters") << QStringList{"s", "tabc"} << -1 << bad << "";
    QTest::newRow("negative") << QStringList{"s", "t-5"} << -1 << bad << "";
    QTest::newRow("exponent") << QStringList{"s", "t1e9"} << -1 << bad << "";
    QTest::newRow("zero") << QStringList{"s", "t0.00"} << -1 << bad << "";
    QTest::newRow("three decimals") << QStringList{"s", "t1.005"} << -1 << bad << "";
    QTest::newRow("blank around") << QStringList{"s", "t 5"} << -1 << bad << "";
}

void TestRecharge::choosingTheAmount()
{
    QFETCH(QStringList, steps);
    QFETCH(int, selected);
    QFETCH(QString, toast);
    QFETCH(QString, sent);
    RechargePage *page = showRecharge();
    QVERIFY(page);
    QCOMPARE(page->title(), QStringLiteral("充值"));
    // A fresh page starts on payment way "2" with no button chosen.
    QCOMPARE(page->payment_id(), QStringLiteral("2"));
    QCOMPARE(page->int_wz(), -1);
    // Replays the steps: "b" taps the quick amount after it, "s" begins editing, anything else
    // types the text after its first character.
    for (const QString &step : steps) {
        if (step.startsWith(u'b'))
            page->clickBtn(step.mid(1).toInt());
        else if (step == u"s")
            page->textstartChange();
        else
            page->textChange(step.mid(1));
    }
    QCOMPARE(page->int_wz(), selected);
    // Held, so a request that goes out stays unanswered and the page goes no further; the row only
    // looks at what was sent.
    m_env->server.enqueue(QStringLiteral("pay.add"), FixtureServer::envelopeReply(JsonValue()).held());
    // Counted before the tap, to tell whether the tap sent anything.
    const qsizetype before = m_env->server.receivedCount();
    page->sureBtn()->click();
    // A refused amount shows its toast, leaves the page idle, and 50 ms later the server still has
    // no new request.
    if (!toast.isEmpty()) {
        QCOMPARE(ToastService::instance()->texts().constLast(), toast);
        QVERIFY(!page->busy());
        QTest::qWait(50);
        QCOMPARE(m_env->server.receivedCount(), before);
        return;
    }
    QVERIFY(m_env->server.waitForRequests(before + 1));
    const FixtureServer::ReceivedRequest request = m_env->server.lastReceived();
    QCOMPARE(request.serviceMethod, QStringLiteral("pay.add"));
    // total_fee carries the amount as text exactly as chosen or typed; the other fields are the
    // payment way, the client marker and the signed-in shop with its session.
    QCOMPARE(request.params.value(QStringLiteral("total_fee")), JsonValue(sent));
    QCOMPARE(request.params.value(QStringLiteral("payment_id")), JsonValue("2"));
    QCOMPARE(request.params.value(QStringLiteral("from")), JsonValue("ios"));
    QCOMPARE(request.params.value(QStringLiteral("shop_id")).text(), QStringLiteral("12"));
    QCOMPARE(request.params.value(QStringLiteral("shop_session")), JsonValue("session-12"));
    QVERIFY(!page->HUD()); // no progress indicator
}

void TestRecharge::walletRoad_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("answers"); // "is_finish" of each "pay.get"; "": an answer without data
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("failText"); // the toast of a failed payment with status 9000
    // Each pay.get answer is used once, so the number of answers is also the number of checks
    // expected; the page stops at the first finished answer, or after the fourth unfinished one.
    QTest::newRow("paid at once") << "9000" << QStringList{"1"} << true << QString();
    QTest::newRow("paid on the last check") << "9000" << QStringList{"0", "0", "0", "1"} << true << QString();
    QTest::newRow("never finished") << "9000" << QStringList{"0", "0", "0", "0"} << false << "充值失败";
    QTest::newRow("answer without data: a failed check")
        << "9000" << QStringList{""} << false << "请求返回异常";
    // Statuses other than 9000 end the payment quietly: no check, no toast, and the sure button
    // enabled again.
    QTest::newRow("cancelled") << "6001" << QStringList{} << false << QString();
    QTest::newRow("processing") << "8000" << QStringList{} << false << QString();
}

void TestRecharge::walletRoad()
{
    QFETCH(QString, status);
    QFETCH(QStringList, answers);
    QFETCH(bool, success);
    QFETCH(QString, failText);
    RechargePage *page = showRecharge();
    QVERIFY(page);
    m_env->server.enqueue(QStringLiteral("pay.add"), FixtureServer::envelopeReply(JsonValue(walletData())));
    // An empty entry queues an envelope with no data, which the page takes as a failed check.
    for (const QString &answer : answers)
        m_env->server.enqueue(QStringLiteral("pay.get"), answer.isEmpty()
                                                             ? FixtureServer::envelopeReply(JsonValue())
                                                             : finished(answer));
    FakeWalletKit *kit = m_env->platform.wallet;
    // Button 2 chooses 300, the amount the success page must show later.
    page->clickBtn(2);
    page->sureBtn()->click();
    // The fake wallet holds the payment until finishPayment, so the test can act while it runs.
    QVERIFY(waitUntil([kit] { return kit->hasPendingPayment(); }));
    QCOMPARE(kit->payments().size(), 1);
    QCOMPARE(kit->payments().constFirst().orderText, WalletOrder);
    // The wallet gets the order text unchanged and the app's URL scheme for its return.
    QCOMPARE(kit->payments().constFirst().urlScheme, QStringLiteral("comkelmorashopo2o"));
    QCOMPARE(page->pay_sn(), QStringLiteral("sn-1"));
    // The field changes while the payment runs: the success page shows what was sent.
    page->clickBtn(5);
    QVERIFY(kit->finishPayment(status));
    // Counted after the wallet returns, so the quiet rows can show that no toast was added.
    const qsizetype toasts = ToastService::instance()->texts().size();
    QVERIFY(waitUntil([page] { return !page->busy(); }));
    // Extra time so that a check sent late would still be counted below.
    QTest::qWait(100);
    const QList<FixtureServer::ReceivedRequest> checks = requests(QStringLiteral("pay.get"));
    QCOMPARE(checks.size(), answers.size());
    for (const FixtureServer::ReceivedRequest &check : checks) {
        // Each check names the order's payment number and the shop.
        QCOMPARE(check.params.value(QStringLiteral("pay_sn")), JsonValue("sn-1"));
        QCOMPARE(check.params.value(QStringLiteral("shop_id")), JsonValue("12"));
    }
    Navigator *nav = m_env->env->window();
    auto *successPage = qobject_cast<RechargeSuccessController *>(nav->topScreen());
    QCOMPARE(bool(successPage), success);
    if (success) {
        QCOMPARE(successPage->amountLine(), QStringLiteral("充值金额: 300元"));
        // The success page hides the tab bar, and its back button leads to the balance screen, not
        // back to the top-up page.
        QVERIFY(successPage->hidesBottomBarWhenPushed());
        successPage->backBtn()->click();
        QCOMPARE(nav->topScreen()->className(), QStringLiteral("MyAccountController"));
    } else if (status == u"9000") {
        QCOMPARE(ToastService::instance()->texts().constLast(), failText);
    } else {
        QCOMPARE(ToastService::instance()->texts().size(), toasts); // no message
        QVERIFY(page->sureBtn()->isEnabled());
    }
}

// The check of a wallet payment reaches the service no earlier than 2 seconds after the wallet's
// success: the service counts on that wait.
void TestRecharge::checkWaitsTwoFullSeconds()
{
    // The real two-second delay; this is the one test that measures it.
    RechargePage::setCheckDelayMs(2000);
    RechargePage *page = showRecharge();
    QVERIFY(page);
    m_env->server.enqueue(QStringLiteral("pay.add"), FixtureServer::envelopeReply(JsonValue(walletData())));
    m_env->server.enqueue(QStringLiteral("pay.get"), finished(QStringLiteral("1")));
    FakeWalletKit *kit = m_env->platform.wallet;
    page->clickBtn(2);
    page->sureBtn()->click();
    QVERIFY(waitUntil([kit] { return kit->hasPendingPayment(); }));

    QElapsedTimer sinceSuccess;
    qint64 arrival = -1;
    // The first pay.get sets arrival once, measured from the wallet's success; later requests
    // leave it alone.
    connect(&m_env->server, &FixtureServer::requestReceived, this, [&](int index) {
        if (arrival < 0 && m_env->server.received().at(index).serviceMethod == u"pay.get")
            arrival = sinceSuccess.elapsed();
    });
    startJustPastHalfSecond();
    // The clock starts just before the wallet reports success, so arrival measures the page's own
    // wait and cannot be shortened by time spent in the wallet.
    sinceSuccess.start();
    QVERIFY(kit->finishPayment(QStringLiteral("9000")));
    QVERIFY(waitUntil([&] { return arrival >= 0; }));
    // A check arriving at 1999 ms fails; the message gives the measured time.
    QVERIFY2(arrival >= 2000, qPrintable(QStringLiteral("the check arrived after %1 ms").arg(arrival)));
}

void TestRecharge::oneTapOnePayment()
{
    RechargePage *page = showRecharge();
    QVERIFY(page);
    // Held, so the page stays busy with the order in flight when the second tap comes.
    m_env->server.enqueue(QStringLiteral("pay.add"),
                          FixtureServer::envelopeReply(JsonValue(walletData())).held());
    FakeWalletKit *kit = m_env->platform.wallet;
    page->clickBtn(2);
    page->clickSureBtn();
    // The second tap comes while busy and must not send a second pay.add.
    page->clickSureBtn();
    QVERIFY(page->busy());
    QVERIFY(!page->sureBtn()->isEnabled());
    // A single held answer shows that only one order reached the server.
    QVERIFY(waitUntil([this] { return m_env->server.heldCount() == 1; }));
    QTest::qWait(100);
    QCOMPARE(requests(QStringLiteral("pay.add")).size(), 1);
    // Releasing it lets the page hand the order to the wallet.
    m_env->server.releaseHeld();
    QVERIFY(waitUntil([kit] { return kit->hasPendingPayment(); }));
    // While the wallet runs: still one payment.
    page->clickSureBtn();
    QTest::qWait(100);
    QCOMPARE(requests(QStringLiteral("pay.add")).size(), 1);
    QCOMPARE(kit->payments().size(), 1);
}

void TestRecharge::failedOrderEndsThePayment()
{
    RechargePage *page = showRecharge();
    QVERIFY(page);
    // An error envelope carrying its own message, which the page must show as the toast.
    m_env->server.enqueue(QStringLiteral("pay.add"),
                          FixtureServer::envelopeReply(JsonValue(), 10006, QStringLiteral("充值金额过大")));
    // Button 8 is the 30000 amount.
    page->clickBtn(8);
    page->clickSureBtn();
    QVERIFY(waitUntil([page] { return !page->busy(); }));
    QCOMPARE(ToastService::instance()->texts().constLast(), QStringLiteral("充值金额过大"));
    // The error ends the payment: the button is usable again and the wallet was never called.
    QVERIFY(page->sureBtn()->isEnabled());
    QVERIFY(m_env->platform.wallet->payments().isEmpty());
}

void TestRecharge::malformedOrder_data()
{
    // Raw answer bytes, each a pay.add envelope whose data lacks a non-empty payment number or a
    // text order, or is no object at all.
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("no pay_sn") << walletAnswer(JsonValue(JsonObject{{"request", WalletOrder}}));
    QTest::newRow("empty pay_sn") << walletAnswer(JsonValue(walletData(QString())));
    QTest::newRow("request not a text")
        << walletAnswer(JsonValue(JsonObject{{"pay_sn", "sn-1"}, {"request", JsonObject{{"a", 1}}}}));
    QTest::newRow("data false") << walletAnswer(JsonValue(false));
    QTest::newRow("no data") << walletAnswer(JsonValue());
}

void TestRecharge::malformedOrder()
{
    QFETCH(QByteArray, answer);
    RechargePage *page = showRecharge();
    QVERIFY(page);
    // Sent with HTTP status 200, so only the content makes each answer malformed.
    m_env->server.enqueue(QStringLiteral("pay.add"), FixtureServer::Reply(200, answer));
    page->clickBtn(1);
    page->clickSureBtn();
    QVERIFY(waitUntil([page] { return !page->busy(); }));
    // Every shape gives the same toast, nothing reaches the wallet, and no check follows.
    QCOMPARE(ToastService::instance()->texts().constLast(), QStringLiteral("请求返回异常"));
    QVERIFY(m_env->platform.wallet->payments().isEmpty());
    QTest::qWait(50);
    QVERIFY(requests(QStringLiteral("pay.get")).isEmpty());
}

// The shop left the page while the wallet ran: the payment is given up, and a late return of it
// changes nothing on the page (the next payment stays pending).
void TestRecharge::givenUpPaymentReturnsToNothing()
{
    RechargePage *page = showRecharge();
    QVERIFY(page);
    m_env->server.enqueue(QStringLiteral("pay.add"), FixtureServer::envelopeReply(JsonValue(walletData())));
    m_env->server.enqueue(QStringLiteral("pay.add"),
                          FixtureServer::envelopeReply(JsonValue(walletData(QStringLiteral("sn-2")))).held());
    FakeWalletKit *kit = m_env->platform.wallet;
    page->clickBtn(1);
    page->clickSureBtn();
    QVERIFY(waitUntil([kit] { return kit->hasPendingPayment(); }));
    // viewWillAppear stands for the shop coming back to the page: it gives up the running payment
    // and clears busy.
    page->viewWillAppear(false);
    QVERIFY(!page->busy());
    // The late success of the given-up payment.
    QVERIFY(kit->finishPayment(QStringLiteral("9000")));
    // The new tap waits on the held sn-2 order; busy stays true and no check of sn-1 is sent, so
    // the late return neither ended nor checked anything.
    page->clickSureBtn();
    QVERIFY(page->busy());
    QTest::qWait(100);
    QVERIFY(requests(QStringLiteral("pay.get")).isEmpty());
    QVERIFY(page->busy());
}

void TestRecharge::messagingRoad_data()
{
    QTest::addColumn<bool>("installed");
    // timestamp is the text the service puts in the order, which the page reads as an unsigned
    // 32-bit number.
    QTest::addColumn<QString>("timestamp");
    QTest::addColumn<QString>("toast"); // "" when handed over
    QTest::newRow("handed over") << true << "1765700000"
                                 << "";
    QTest::newRow("not installed") << false << "1765700000"
                                   << "未安装微信";
    QTest::newRow("unreadable time stamp") << true << "soon"
                                           << "请求返回异常";
    // 4294967296 is one past the largest unsigned 32-bit value, so it is refused like an
    // unreadable stamp.
    QTest::newRow("time stamp beyond 32 bits") << true << "4294967296"
                                               << "请求返回异常";
}

void TestRecharge::messagingRoad()
{
    QFETCH(bool, installed);
    QFETCH(QString, timestamp);
    QFETCH(QString, toast);
    FakeMessagingKit *kit = m_env->platform.messaging;
    // Set before the page is shown; without the app the tap is refused before any request.
    kit->setAppInstalled(installed);
    RechargePage *page = showRecharge();
    QVERIFY(page);
    const JsonObject request{{"partnerid", "1000000001"}, {"prepayid", "sp123"},   {"noncestr", "n0"},
                             {"timestamp", timestamp},    {"package", "Sign=Pay"}, {"sign", "S1GN"}};
    m_env->server.enqueue(
        QStringLiteral("pay.add"),
        FixtureServer::envelopeReply(JsonValue(JsonObject{{"pay_sn", "sn-9"}, {"request", request}})));
    // Choosing the second payment way switches payment_id to "3".
    page->selectzfBtn(2);
    QCOMPARE(page->payment_id(), QStringLiteral("3"));
    page->clickBtn(3);
    const qsizetype before = m_env->server.receivedCount();
    page->clickSureBtn();
    if (!installed) {
        QCOMPARE(ToastService::instance()->texts().constLast(), toast);
        QTest::qWait(50);
        QCOMPARE(m_env->server.receivedCount(), before);
        return;
    }
    // With the app present the order goes out, and the page ends busy whether or not the hand-over
    // works.
    QVERIFY(waitUntil([page] { return !page->busy(); }));
    QCOMPARE(m_env->server.lastReceived().params.value(QStringLiteral("payment_id")), JsonValue("3"));
    if (!toast.isEmpty()) {
        QCOMPARE(ToastService::instance()->texts().constLast(), toast);
        // A bad time stamp stops the hand-over: the kit receives nothing.
        QVERIFY(kit->sentRequests().isEmpty());
        return;
    }
    // Each field of the order reaches the kit as given, the time stamp turned into a number.
    QCOMPARE(kit->sentRequests().size(), 1);
    const PayReq sent = kit->sentRequests().constFirst();
    QCOMPARE(sent.partnerId, QStringLiteral("1000000001"));
    QCOMPARE(sent.prepayId, QStringLiteral("sp123"));
    QCOMPARE(sent.nonceStr, QStringLiteral("n0"));
    QCOMPARE(sent.timeStamp, 1765700000u);
    QCOMPARE(sent.package, QStringLiteral("Sign=Pay"));
    QCOMPARE(sent.sign, QStringLiteral("S1GN"));
    QCOMPARE(page->pay_sn(), QStringLiteral("sn-9"));
    // Nothing comes back: no check and no success page.
    QTest::qWait(100);
    QVERIFY(requests(QStringLiteral("pay.get")).isEmpty());
    QCOMPARE(m_env->env->window()->topScreen(), page);
}

namespace {
// The desktop wallet against the sandbox's wallet end, its return addresses reaching the application
// delegate through the URL handler, as in the client.
struct SandboxWallet
{
    // Points the desktop wallet at the sandbox's wallet end with its key file, installs a handler
    // passing every return address to the app delegate, and puts this kit into the app's platform
    // while the other platform parts stay as the environment made them; kit and handler are built
    // before the body runs.
    SandboxWallet(CentreTestEnv &env, SandboxShop &shop, WalletMode mode)
        : kit({mode, shop.sandbox.endpoint().resolved(QUrl(QStringLiteral("/wallet/pay"))),
               shop.sandbox.service().options().walletKeyFile}),
          handler([](const QUrl &url) { AppDelegate::appDeg()->openUrl(url); })
    {
        Platform platform = env.platform.platform();
        platform.wallet = &kit;
        env.env->app()->setPlatform(platform);
    }
    // The platform keeps a pointer to this member, so the SandboxWallet must outlive the page's
    // use of the wallet.
    DesktopWalletKit kit;
    ReturnAddressHandler handler;
};

// Asks the service for today's balance records, page 1, through the client's own operation, and
// returns the first answer's JSON, or an empty value when the delegate got no call.
JsonValue todaysRecords()
{
    RecordingDelegate delegate;
    makeOperation<BalanceOperation>(&delegate, RequestParams::balanceGetList(NSUtil::getNowDate(), 1))
        ->executeOp();
    delegate.waitForCalls();
    return delegate.calls.isEmpty() ? JsonValue() : delegate.calls.constFirst().json();
}
} // namespace

void TestRecharge::sandboxTopUp()
{
    // The sandbox service counts on the real two-second wait before the check.
    RechargePage::setCheckDelayMs(2000);
    SandboxShop shop(*m_env);
    QVERIFY2(shop.signedIn, qPrintable(shop.log.join(QLatin1Char('\n'))));
    SandboxWallet wallet(*m_env, shop, WalletMode::Approve);
    // The balance as whole cents; an empty optional means the figure could not be read.
    const std::optional<qint64> before = AmountText::flooredCents(shop.shop()["valid_balance"].text());
    QVERIFY(before);
    const qint64 recordsBefore = todaysRecords()["data"]["total"].intReading();
    // Counts top-up records of 30000 in the sandbox database, the 300 of button 2 in cents.
    const auto topUps = [&shop] {
        return shop.sandbox.service()
            .db()
            .scalar(QStringLiteral(
                "SELECT COUNT(*) FROM balance_records WHERE balance_type = '1' AND amount = 30000"))
            .toInt();
    };
    const int topUpsBefore = topUps();

    RechargePage *page = showRecharge();
    QVERIFY(page);
    page->clickBtn(2);
    page->clickSureBtn();
    page->clickSureBtn(); // a double tap
    Navigator *nav = m_env->env->window();
    // The approving wallet returns through the URL handler, and the success page comes only after
    // the service confirms the check.
    QVERIFY(waitUntil([nav] { return qobject_cast<RechargeSuccessController *>(nav->topScreen()); }));
    auto *success = qobject_cast<RechargeSuccessController *>(nav->topScreen());
    QCOMPARE(success->amountLine(), QStringLiteral("充值金额: 300元"));

    // The balance rose by exactly 30000 cents.
    QCOMPARE(AmountText::flooredCents(shop.shop()["valid_balance"].text()).value_or(-1), *before + 30000);
    // The double tap made a single payment.
    QCOMPARE(shop.sandbox.service().db().scalar(QStringLiteral("SELECT COUNT(*) FROM payments")).toInt(), 1);
    // A new record of today: a top-up of 300.
    QCOMPARE(todaysRecords()["data"]["total"].intReading(), recordsBefore + 1);
    QCOMPARE(topUps(), topUpsBefore + 1);

    // "返回" leads to the balance screen, which shows the new figure.
    success->click();
    auto *balance = qobject_cast<MyAccountController *>(nav->topScreen());
    QVERIFY(balance);
    // Waited for, since the figure may change after the balance screen is already on top.
    QVERIFY(waitUntil([&] { return AmountText::flooredCents(balance->balanceText()) == *before + 30000; }));
}

void TestRecharge::sandboxReturnAddressesChangeNothing()
{
    SandboxShop shop(*m_env);
    QVERIFY2(shop.signedIn, qPrintable(shop.log.join(QLatin1Char('\n'))));
    // The shop is still in the wallet: the payment is pending and unpaid.
    SandboxWallet wallet(*m_env, shop, WalletMode::NoReturn);
    // Kept as text, to compare the raw figure at the end.
    const QString before = shop.shop()["valid_balance"].text();
    RechargePage *page = showRecharge();
    QVERIFY(page);
    page->clickBtn(1);
    page->clickSureBtn();
    QVERIFY(waitUntil([&] { return wallet.kit.hasPendingPayment(); }));
    const QString paySn = page->pay_sn();
    QVERIFY(!paySn.isEmpty());
    // Counts payments the sandbox has marked paid.
    const auto checks = [&] {
        return shop.sandbox.service()
            .db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM payments WHERE status = 'paid'"))
            .toInt();
    };

    // Another payment's number, or none: ignored, the payment waits on.
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("comkelmorashopo2o://safepay/?resultStatus=9000&out_trade_no=%1")
                 .arg(paySn + QLatin1Char('0'))));
    // A return address with no payment number at all.
    QDesktopServices::openUrl(QUrl(QStringLiteral("comkelmorashopo2o://safepay/?resultStatus=9000")));
    // Time for both addresses to reach the handler; the payment must still be pending and the page
    // busy.
    QTest::qWait(200);
    QVERIFY(wallet.kit.hasPendingPayment());
    QVERIFY(page->busy());

    // The right number without the money: the service does not confirm it, so no success.
    const qsizetype toasts = ToastService::instance()->texts().size();
    // The right number with status 9000 starts the page's check, and the service's unpaid answer
    // makes it fail with one toast.
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("comkelmorashopo2o://safepay/?resultStatus=9000&out_trade_no=%1").arg(paySn)));
    QVERIFY(waitUntil([page] { return !page->busy(); }));
    QCOMPARE(ToastService::instance()->texts().size(), toasts + 1);
    QCOMPARE(ToastService::instance()->texts().constLast(), QStringLiteral("充值失败"));
    QCOMPARE(m_env->env->window()->topScreen(), page);
    // Nothing was marked paid and the balance text is unchanged.
    QCOMPARE(checks(), 0);
    QCOMPARE(shop.shop()["valid_balance"].text(), before);
}

QTEST_MAIN(TestRecharge)
#include "tst_recharge.moc"
