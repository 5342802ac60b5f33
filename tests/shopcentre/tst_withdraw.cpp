// Withdrawal: the amount checks against the stored figure (in whole cents), the request as typed,
// one request per tap, the success page with the amount sent and its way back to the balance screen;
// and the service's limits against the sandbox.

#include "amounttext.h"
#include "buttons.h"
#include "centretestenv.h"
#include "myaccountcontroller.h"
#include "rechargesuccesscontroller.h"
#include "withdrawcashpage.h"
#include "withdrawcashsuccesspage.h"

#include <QtTest>

// Each test function and data row gets a fresh CentreTestEnv from init, drives the withdrawal page
// reached from the balance screen, and checks what reached the environment's fixture server and
// the toast history.
class TestWithdraw : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void amountChecks_data();
    void amountChecks();
    void oneRequestPerTap();
    void failureKeepsThePage();
    void successShowsTheAmountSentAndLeadsBack();
    void successWithoutBalanceScreenGoesToTheRoot();
    void sandboxLimits();

private:
    // The balance screen on the settings tab and the withdrawal page pushed from it.
    WithdrawCashPage *showWithdraw(const std::optional<QString> &storedBalance);

    // Created in init and destroyed in cleanup, so no row sees another's stored shop, queued
    // replies, screens or toasts.
    std::unique_ptr<CentreTestEnv> m_env;
};

void TestWithdraw::init()
{
    m_env = std::make_unique<CentreTestEnv>();
}

void TestWithdraw::cleanup()
{
    // Resetting here runs the old environment's destructor before the next init builds a new one,
    // so two environments never exist at once.
    m_env.reset();
}

WithdrawCashPage *TestWithdraw::showWithdraw(const std::optional<QString> &storedBalance)
{
    // Returns null if the balance screen could not be pushed.
    auto *balance = m_env->pushOnSettingsTab<MyAccountController>(QStringLiteral("MyAccountController"));
    // The settings tab's and the balance screen's requests are answered first.
    if (!balance || !waitUntil([balance] { return !balance->records()->isRefreshing(); }))
        return nullptr;
    QTest::qWait(50);
    // With no value nothing is stored, so the page shows whatever the environment already holds:
    // "0.00" in the "-" rows, the signed-in shop in the sandbox test.
    if (storedBalance)
        CentreTestEnv::storeShop(
            JsonObject{{"shop_id", 12}, {"balance", *storedBalance}, {"valid_balance", "1.00"}});
    // Item 1 of the balance screen opens the withdrawal page; the cast yields null if any other
    // screen ends up on top.
    balance->click(1);
    return qobject_cast<WithdrawCashPage *>(m_env->env->window()->topScreen());
}

void TestWithdraw::amountChecks_data()
{
    QTest::addColumn<QString>("stored"); // "-" for no stored shop
    QTest::addColumn<QString>("amount");
    // An empty toast means the amount passes the checks and a request is expected.
    QTest::addColumn<QString>("toast"); // "" when the request goes out
    // The field's text after the tap: emptied for an empty amount or one over the balance, kept as
    // typed for a malformed one.
    QTest::addColumn<QString>("fieldAfter");
    const QString over = QStringLiteral("提现金额不得大于余额");
    const QString bad = QStringLiteral("请输入正确的金额");
    QTest::newRow("equal passes") << "100.00"
                                  << "100"
                                  << ""
                                  << "100";
    // In whole cents 10001 is above 10000, so the request is refused and the field is cleared.
    QTest::newRow("a cent over") << "100.00"
                                 << "100.01" << over << "";
    QTest::newRow("empty") << "100.00"
                           << ""
                           << "请输入提现金额"
                           << "";
    // With nothing stored the balance shows as 0.00, so even one cent is over it.
    QTest::newRow("no stored shop") << "-"
                                    << "0.01" << over << "";
    QTest::newRow("letters after digits") << "100.00"
                                          << "100abc" << bad << "100abc";
    QTest::newRow("letters") << "100.00"
                             << "abc" << bad << "abc";
    // Zero counts as malformed, not as over the balance.
    QTest::newRow("zero") << "100.00"
                          << "0" << bad << "0";
    QTest::newRow("lone point") << "100.00"
                                << "." << bad << ".";
    QTest::newRow("negative") << "100.00"
                              << "-5" << bad << "-5";
    QTest::newRow("exponent") << "100.00"
                              << "1e2" << bad << "1e2";
    // More than two decimals is malformed even though the value is only just over 100.
    QTest::newRow("three decimals") << "100.00"
                                    << "100.000001" << bad << "100.000001";
    // 16777217 is 2^24 + 1; as a float it rounds to 16777216 and would equal the balance, but in
    // whole cents it is one yuan over.
    QTest::newRow("beyond float precision") << "16777216"
                                            << "16777217" << over << "";
    // The request carries "12.5" as typed, not reformatted to "12.50"; the check against the
    // request's amount parameter confirms this.
    QTest::newRow("sent as typed") << "100.00"
                                   << "12.5"
                                   << ""
                                   << "12.5";
    // When the stored figure cannot be read, even 1 gets the malformed toast and the field keeps
    // its text.
    QTest::newRow("unreadable figure") << "lots"
                                       << "1" << bad << "1";
}

void TestWithdraw::amountChecks()
{
    QFETCH(QString, stored);
    QFETCH(QString, amount);
    QFETCH(QString, toast);
    QFETCH(QString, fieldAfter);
    WithdrawCashPage *page =
        showWithdraw(stored == QLatin1String("-") ? std::nullopt : std::optional(stored));
    QVERIFY(page);
    QCOMPARE(page->title(), QStringLiteral("提现"));
    // The page shows the stored figure verbatim, or "0.00" when none is stored.
    QCOMPARE(page->balance(), stored == QLatin1String("-") ? QStringLiteral("0.00") : stored);
    // Counting requests before the tap lets both paths check exactly what the tap sent.
    const qsizetype before = m_env->server.receivedCount();
    page->setAmount(amount);
    page->submitBtn()->click();
    QCOMPARE(page->amount(), fieldAfter);
    if (!toast.isEmpty()) {
        QCOMPARE(ToastService::instance()->texts().constLast(), toast);
        // Waiting 50 ms means a request sent asynchronously after the tap would still be counted.
        QTest::qWait(50);
        QCOMPARE(m_env->server.receivedCount(), before);
        return;
    }
    // The ids come from the stored shop 12: shop_id and owner_id are both "12", and the session is
    // "session-12".
    QVERIFY(m_env->server.waitForRequests(before + 1));
    const FixtureServer::ReceivedRequest request = m_env->server.lastReceived();
    QCOMPARE(request.serviceMethod, QStringLiteral("balance.withdraw"));
    QCOMPARE(request.params.value(QStringLiteral("amount")), JsonValue(amount));
    QCOMPARE(request.params.value(QStringLiteral("shop_id")), JsonValue("12"));
    QCOMPARE(request.params.value(QStringLiteral("owner_id")), JsonValue("12"));
    QCOMPARE(request.params.value(QStringLiteral("shop_session")), JsonValue("session-12"));
}

void TestWithdraw::oneRequestPerTap()
{
    WithdrawCashPage *page = showWithdraw(QStringLiteral("100.00"));
    QVERIFY(page);
    // A held reply keeps the request open, so the repeated taps land while it is still running.
    m_env->server.enqueue(QStringLiteral("balance.withdraw"),
                          FixtureServer::envelopeReply(JsonValue()).held());
    const qsizetype before = m_env->server.receivedCount();
    page->setAmount(QStringLiteral("50"));
    page->submit();
    QVERIFY(page->HUD());
    QVERIFY(!page->submitBtn()->isEnabled());
    page->submit();
    page->submitBtn()->click();
    QVERIFY(m_env->server.waitForRequests(before + 1));
    QTest::qWait(100);
    // Even after 100 ms only the first tap's request has arrived.
    QCOMPARE(m_env->server.receivedCount(), before + 1);
    m_env->server.releaseHeld();
    QVERIFY(waitUntil([this] {
        return m_env->env->window()->topScreen()->className() == QLatin1String("WithdrawCashSuccessPage");
    }));
    // The settings tab's stack holds its root, the balance screen, the withdrawal page and the
    // success page.
    QCOMPARE(m_env->env->window()->stack(2).size(), 4);
}

void TestWithdraw::failureKeepsThePage()
{
    WithdrawCashPage *page = showWithdraw(QStringLiteral("100.00"));
    QVERIFY(page);
    m_env->server.enqueue(
        QStringLiteral("balance.withdraw"),
        FixtureServer::envelopeReply(JsonValue(), 40002, QStringLiteral("每日只能提现一次，请明天再试")));
    page->setAmount(QStringLiteral("10"));
    page->submit();
    QVERIFY(waitUntil([page] { return !page->HUD(); }));
    QCOMPARE(ToastService::instance()->texts().constLast(), QStringLiteral("每日只能提现一次，请明天再试"));
    QVERIFY(page->submitBtn()->isEnabled());
    QCOMPARE(page->amount(), QStringLiteral("10"));
    // On failure the HUD goes, the button is enabled again, the typed amount stays, and no screen
    // is pushed.
    QCOMPARE(m_env->env->window()->topScreen(), page);
}

void TestWithdraw::successShowsTheAmountSentAndLeadsBack()
{
    WithdrawCashPage *page = showWithdraw(QStringLiteral("100.00"));
    QVERIFY(page);
    m_env->server.enqueue(QStringLiteral("balance.withdraw"),
                          FixtureServer::envelopeReply(JsonValue()).held());
    page->setAmount(QStringLiteral("20.5"));
    page->submit();
    // Waiting until the server holds the request guarantees the amount was sent before the field
    // changes.
    QVERIFY(waitUntil([this] { return m_env->server.heldCount() == 1; }));
    // The field changes while the request runs: the page shows what was sent.
    page->setAmount(QStringLiteral("99"));
    m_env->server.releaseHeld();
    Navigator *nav = m_env->env->window();
    QVERIFY(waitUntil([nav] { return qobject_cast<WithdrawCashSuccessPage *>(nav->topScreen()); }));
    auto *success = qobject_cast<WithdrawCashSuccessPage *>(nav->topScreen());
    QCOMPARE(success->title(), QStringLiteral("余额提现"));
    QCOMPARE(success->headline(), QStringLiteral("提现申请已提交"));
    // The line shows 20.5 from the request, not the 99 typed afterwards.
    QCOMPARE(success->amountLine(), QStringLiteral("提现金额: 20.5元"));
    QVERIFY(!success->hasHUD());
    success->backBtn()->click();
    // Back skips the withdrawal page and lands on the balance screen.
    QCOMPARE(nav->topScreen()->className(), QStringLiteral("MyAccountController"));
}

void TestWithdraw::successWithoutBalanceScreenGoesToTheRoot()
{
    // The success screen is pushed straight onto the settings tab with no balance screen below it.
    auto *success = m_env->pushOnSettingsTab<RechargeSuccessController>(
        QStringLiteral("RechargeSuccessController"), {{QStringLiteral("rechargeAmount"), "300"}});
    QVERIFY(success);
    QCOMPARE(success->amountLine(), QStringLiteral("充值金额: 300元"));
    QCOMPARE(success->title(), QStringLiteral("充值"));
    success->navigationLeft()->click();
    // With nothing between, the left button leads to the tab's root.
    QCOMPARE(m_env->env->window()->topScreen()->className(), QStringLiteral("KmrSettingPage"));
}

void TestWithdraw::sandboxLimits()
{
    SandboxShop shop(*m_env);
    // On a failed sign-in the sandbox log is printed.
    QVERIFY2(shop.signedIn, qPrintable(shop.log.join(QLatin1Char('\n'))));
    const JsonValue before = shop.shop();
    const std::optional<qint64> valid = AmountText::flooredCents(before["valid_balance"].text());
    // More than 200 cents leaves room for the 1.50 withdrawal below.
    QVERIFY(valid && *valid > 200);

    Navigator *nav = m_env->env->window();
    WithdrawCashPage *page = showWithdraw(std::nullopt);
    QVERIFY(page);
    // The service checks the withdrawable figure itself.
    page->setAmount(QString::number(*valid / 100 + 1));
    page->submit();
    QVERIFY(waitUntil([page] { return !page->HUD(); }));
    QVERIFY(qobject_cast<WithdrawCashPage *>(nav->topScreen()));

    // One withdrawal a day.
    page->setAmount(QStringLiteral("1.50"));
    page->submit();
    QVERIFY(waitUntil([nav] { return qobject_cast<WithdrawCashSuccessPage *>(nav->topScreen()); }));
    // The service's withdrawable figure drops by exactly 150 cents.
    QCOMPARE(AmountText::flooredCents(shop.shop()["valid_balance"].text()), *valid - 150);
    // Popping without animation returns to the same withdrawal page for the second attempt that
    // day.
    nav->pop(false);
    page->setAmount(QStringLiteral("1"));
    page->submit();
    QVERIFY(waitUntil([page] { return !page->HUD(); }));
    QVERIFY(qobject_cast<WithdrawCashPage *>(nav->topScreen()));
    QVERIFY(ToastService::instance()->texts().constLast().contains(QStringLiteral("每日")));
}

QTEST_MAIN(TestWithdraw)
#include "tst_withdraw.moc"
