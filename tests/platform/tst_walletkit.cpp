/*
 * Tests for the desktop wallet kit: a started payment stays pending until a return address with
 * the app's scheme, the payment host, a non-empty resultStatus and the pending out_trade_no
 * completes it once, and other addresses go to a standby callback or nowhere. RecordingKit swaps
 * the kit's opener for a list, so the tests can read the return address a mode produces and feed
 * it back through processPaymentResult. The Approve mode signs the order with a key file and posts
 * it to a FixtureServer. The key file's rules, the Order text format and mode names are checked
 * separately.
 */
#include "walletkey.h"
#include "walletkit.h"
#include "walletorder.h"

#include "fixtureserver.h"
#include "waituntil.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// An order text of the payment "sn" and the return address of that payment with a status.
QString order(const QString &sn)
{
    // Values are quoted in the order text; for example, order("sn1") gives
    // partner="2088"&out_trade_no="sn1"&total_fee="1".
    return QStringLiteral("partner=\"2088\"&out_trade_no=\"%1\"&total_fee=\"1\"").arg(sn);
}
// The payment number here is unquoted, unlike in the order text. The default "sn1" matches
// order("sn1"), so back("9000") completes a payment started with that order.
QUrl back(const QString &status, const QString &sn = QStringLiteral("sn1"))
{
    return QUrl(
        QStringLiteral("comkelmorashopo2o://safepay/?resultStatus=%1&out_trade_no=%2").arg(status, sn));
}

// The wallet's key file of these tests, in a folder of their own.
QString testKeyFile()
{
    // Static, so a single folder serves the whole run. Every RecordingKit with the default key and
    // approvePostsTheOrder's WalletKey::load use the same file.
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("wallet.key"));
}

// A desktop kit in the given mode whose return addresses are recorded instead of opened.
struct RecordingKit
{
    // The gateway defaults to an empty URL; only the modes that post need one.
    explicit RecordingKit(WalletMode mode, const QUrl &gateway = {}, const QString &key = testKeyFile())
        : kit({mode, gateway, key})
    {
        // The lambda captures this, so a RecordingKit must stay where it was built while the kit
        // can still call it. It answers true for every address.
        kit.setOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
    }
    DesktopWalletKit kit;
    // Addresses the kit asked to open, in call order; tests take the first.
    QList<QUrl> opened;
};
} // namespace

// Most tests use NoReturn so that only the addresses they pass in reach the kit.
class TestWalletKit : public QObject
{
    Q_OBJECT

private slots:
    // A return address reaches the pending completion only when it is one of ours.
    void paymentResult_data()
    {
        // address is fed to processPaymentResult; status and memo are checked only when completes
        // is true.
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("memo");

        // Extra fields such as result are ignored, and an empty memo comes through as "".
        QTest::newRow("success")
            << "comkelmorashopo2o://safepay/?resultStatus=9000&memo=&result=ok&out_trade_no=sn1" << true
            << "9000"
            << "";
        // The memo reaches the completion percent-decoded.
        QTest::newRow("cancelled, memo percent-encoded")
            << "comkelmorashopo2o://safepay/"
               "?resultStatus=6001&out_trade_no=sn1&memo=%E7%94%A8%E6%88%B7%E5%8F%96%E6%B6%88"
            << true << "6001"
            << "用户取消";
        // The query is split before decoding, so %26 and %3D stay inside memo and the real status
        // remains "4000".
        QTest::newRow("encoded separators stay in the value")
            << "comkelmorashopo2o://safepay/?resultStatus=4000&memo=a%26resultStatus%3D9000&out_trade_no=sn1"
            << true << "4000"
            << "a&resultStatus=9000";
        // Scheme and host match regardless of case.
        QTest::newRow("scheme and host in capitals")
            << "COMKELMORASHOPO2O://SAFEPAY/?resultStatus=9000&out_trade_no=sn1" << true << "9000"
            << "";
        QTest::newRow("other scheme") << "otherapp://safepay/?resultStatus=9000" << false << ""
                                      << "";
        // Only the payment host completes a payment; the authorisation host is refused here.
        QTest::newRow("authorisation host")
            << "comkelmorashopo2o://platformapi/?resultStatus=9000" << false << ""
            << "";
        // Without "//" the URL has no host and "safepay" is only its path, so it is refused.
        QTest::newRow("host as path") << "comkelmorashopo2o:safepay?resultStatus=9000" << false << ""
                                      << "";
        QTest::newRow("no result status") << "comkelmorashopo2o://safepay/?memo=x" << false << ""
                                          << "";
        // An empty resultStatus counts the same as a missing one.
        QTest::newRow("empty result status") << "comkelmorashopo2o://safepay/?resultStatus=" << false << ""
                                             << "";
        QTest::newRow("not an address") << "" << false << ""
                                        << "";
        // A different payment number is refused, and sn1 stays pending.
        QTest::newRow("another payment")
            << "comkelmorashopo2o://safepay/?resultStatus=9000&out_trade_no=sn2" << false << ""
            << "";
        // A missing out_trade_no is refused too, not taken as a match.
        QTest::newRow("no payment number") << "comkelmorashopo2o://safepay/?resultStatus=9000" << false << ""
                                           << "";
    }
    // The standby callback is empty, so a refused address reaches no one. hasPendingPayment must
    // turn false exactly when the completion ran.
    void paymentResult()
    {
        QFETCH(QString, address);
        QFETCH(bool, completes);
        QFETCH(QString, status);
        QFETCH(QString, memo);

        RecordingKit wallet(WalletMode::NoReturn);
        DesktopWalletKit &kit = wallet.kit;
        QList<QVariantMap> results;
        kit.payOrder(order("sn1"), WalletKit::AppScheme, [&](const QVariantMap &r) { results.append(r); });
        kit.processPaymentResult(QUrl(address), {});
        QCOMPARE(results.size(), completes ? 1 : 0);
        QCOMPARE(kit.hasPendingPayment(), !completes);
        if (completes) {
            QCOMPARE(results[0].value("resultStatus").toString(), status);
            QCOMPARE(results[0].value("memo").toString(), memo);
        }
    }

    // The second identical address finds nothing pending and no standby, so the completion is not
    // called again.
    void completionRunsOnceOnly()
    {
        RecordingKit wallet(WalletMode::NoReturn);
        DesktopWalletKit &kit = wallet.kit;
        int calls = 0;
        kit.payOrder(order("sn1"), WalletKit::AppScheme, [&](const QVariantMap &) { ++calls; });
        kit.processPaymentResult(back("9000"), {});
        kit.processPaymentResult(back("9000"), {});
        QCOMPARE(calls, 1);
        QVERIFY(!kit.hasPendingPayment());
    }

    // A return address that is not taken leaves the payment pending for the real one.
    void ignoredAddressKeepsThePaymentPending()
    {
        RecordingKit wallet(WalletMode::NoReturn);
        DesktopWalletKit &kit = wallet.kit;
        QStringList statuses;
        kit.payOrder(order("sn1"), WalletKit::AppScheme,
                     [&](const QVariantMap &r) { statuses.append(r.value("resultStatus").toString()); });
        // Neither the wrong scheme nor sn0 clears the pending sn1, which the later "6001" still
        // completes.
        kit.processPaymentResult(QUrl("evil://safepay/?resultStatus=9000&out_trade_no=sn1"), {});
        kit.processPaymentResult(back("9000", "sn0"), {});
        QVERIFY(statuses.isEmpty());
        kit.processPaymentResult(back("6001"), {});
        QCOMPARE(statuses, QStringList{"6001"});
    }

    // With nothing pending, a valid payment address goes to the standby callback when one is
    // given.
    void nothingPending()
    {
        RecordingKit wallet(WalletMode::NoReturn);
        DesktopWalletKit &kit = wallet.kit;
        kit.processPaymentResult(back("9000"), {}); // no completion, no standby: nothing happens

        QList<QVariantMap> standby;
        kit.processPaymentResult(back("9000"), [&](const QVariantMap &r) { standby.append(r); });
        QCOMPARE(standby.size(), 1);
        QCOMPARE(standby[0].value("resultStatus").toString(), QStringLiteral("9000"));
    }

    // A completion may start the next payment; that one must stay pending.
    void completionMayStartTheNextPayment()
    {
        // The outer completion calls payOrder on the same kit. After it returns, sn2 must be
        // pending, so finishing sn1 cannot clear what the callback just started.
        RecordingKit wallet(WalletMode::NoReturn);
        DesktopWalletKit &kit = wallet.kit;
        int second = 0;
        kit.payOrder(order("sn1"), WalletKit::AppScheme, [&](const QVariantMap &) {
            kit.payOrder(order("sn2"), WalletKit::AppScheme, [&](const QVariantMap &) { ++second; });
        });
        kit.processPaymentResult(back("9000"), {});
        QVERIFY(kit.hasPendingPayment());
        QCOMPARE(kit.pendingOrderText(), order("sn2"));
        kit.processPaymentResult(back("9000", "sn2"), {});
        QCOMPARE(second, 1);
    }

    void newPaymentReplacesThePendingOne()
    {
        RecordingKit wallet(WalletMode::NoReturn);
        DesktopWalletKit &kit = wallet.kit;
        // paymentStarted carries the order text as its first argument, once per payOrder.
        QSignalSpy started(&kit, &WalletKit::paymentStarted);
        QStringList completed;
        kit.payOrder(order("sn1"), WalletKit::AppScheme,
                     [&](const QVariantMap &) { completed.append("one"); });
        kit.payOrder(order("sn2"), WalletKit::AppScheme,
                     [&](const QVariantMap &) { completed.append("two"); });
        QCOMPARE(started.size(), 2);
        QCOMPARE(started.at(1).at(0).toString(), order("sn2"));
        // sn1 was replaced, so its return matches nothing and its completion is dropped.
        kit.processPaymentResult(back("9000"), {});
        QVERIFY(completed.isEmpty());
        kit.processPaymentResult(back("9000", "sn2"), {});
        QCOMPARE(completed, QStringList{"two"});
    }

    // No authorisation is ever started: an authorisation result reaches only a standby callback,
    // never the pending payment.
    void authResultNeverCompletesThePayment()
    {
        RecordingKit wallet(WalletMode::NoReturn);
        DesktopWalletKit &kit = wallet.kit;
        int payments = 0;
        kit.payOrder(order("sn1"), WalletKit::AppScheme, [&](const QVariantMap &) { ++payments; });
        QList<QVariantMap> standby;
        // The platformapi address goes to standby. The safepay address passed to processAuthResult
        // reaches neither standby nor the payment, so standby ends with 1 and payments with 0.
        kit.processAuthResult(QUrl("comkelmorashopo2o://platformapi/?resultStatus=9000"),
                              [&](const QVariantMap &r) { standby.append(r); });
        kit.processAuthResult(back("9000"), [&](const QVariantMap &r) { standby.append(r); });
        QCOMPARE(payments, 0);
        QCOMPARE(standby.size(), 1);
        QVERIFY(kit.hasPendingPayment());
    }

    // Each mode returns later through the app's address with its status and the payment's number
    // (approve without a reachable far end fails); that address completes the payment.
    void modes_data()
    {
        QTest::addColumn<WalletMode>("mode");
        QTest::addColumn<QString>("orderText");
        QTest::addColumn<QString>("status"); // "" for no return

        // The gateway in modes() is port 1 on loopback, where nothing answers, so Approve ends
        // with "4000".
        QTest::newRow("approve, no far end") << WalletMode::Approve << order("sn1") << "4000";
        QTest::newRow("approve unpaid") << WalletMode::ApproveUnpaid << order("sn1") << "9000";
        QTest::newRow("cancel") << WalletMode::Cancel << order("sn1") << "6001";
        QTest::newRow("fail") << WalletMode::Fail << order("sn1") << "4000";
        QTest::newRow("processing") << WalletMode::Processing << order("sn1") << "8000";
        QTest::newRow("no return") << WalletMode::NoReturn << order("sn1") << "";
        // ApproveUnpaid returns "4000" instead of "9000" when the order lacks a number or amount,
        // or when its values are unquoted.
        QTest::newRow("order without number")
            << WalletMode::ApproveUnpaid << QStringLiteral("partner=\"2088\"&total_fee=\"1\"") << "4000";
        QTest::newRow("order without amount")
            << WalletMode::ApproveUnpaid << QStringLiteral("out_trade_no=\"sn1\"") << "4000";
        QTest::newRow("unreadable order")
            << WalletMode::ApproveUnpaid << QStringLiteral("out_trade_no=sn1") << "4000";
    }
    void modes()
    {
        QFETCH(WalletMode, mode);
        QFETCH(QString, orderText);
        QFETCH(QString, status);

        // Unreachable gateway; only Approve tries to use it.
        RecordingKit wallet(mode, QUrl(QStringLiteral("http://127.0.0.1:1/wallet/pay")));
        QStringList statuses;
        wallet.kit.payOrder(orderText, WalletKit::AppScheme, [&](const QVariantMap &r) {
            statuses.append(r.value("resultStatus").toString());
        });
        // The return address is never opened during payOrder, only later from the event loop.
        QVERIFY(wallet.opened.isEmpty()); // never inside the call
        if (status.isEmpty()) {
            // For NoReturn, 100 ms without an opened address stands for "never".
            QTest::qWait(100);
            QVERIFY(wallet.opened.isEmpty());
            return;
        }
        QVERIFY(waitUntil([&] { return !wallet.opened.isEmpty(); }));
        const QUrl url = wallet.opened.constFirst();
        // The produced address uses the app's scheme and payment host, so feeding it back goes
        // through the same checks as paymentResult.
        QCOMPARE(url.scheme(), WalletKit::AppScheme);
        QCOMPARE(url.host(), WalletKit::PaymentHost);
        wallet.kit.processPaymentResult(url, {});
        QCOMPARE(statuses, QStringList{status});
        QVERIFY(!wallet.kit.hasPendingPayment());
    }

    // Approve posts the order to the far end and returns "9000" only when it paid.
    void approvePostsTheOrder_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("status");
        QTest::newRow("paid") << QByteArray(R"({"resultStatus":"9000","out_trade_no":"sn1"})") << 200
                              << "9000";
        // A refused answer carries HTTP 400 and ends in "4000".
        QTest::newRow("refused") << QByteArray(R"({"resultStatus":"4000","memo":"bad"})") << 400 << "4000";
        // An HTTP 200 whose body is not JSON still ends in "4000".
        QTest::newRow("not JSON") << QByteArray("oops") << 200 << "4000";
    }
    void approvePostsTheOrder()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, httpStatus);
        QFETCH(QString, status);

        // The server holds one queued reply for the single post.
        FixtureServer server;
        server.enqueue(FixtureServer::Reply(httpStatus, answer));
        RecordingKit wallet(WalletMode::Approve, server.url());
        QStringList statuses;
        wallet.kit.payOrder(order("sn1"), WalletKit::AppScheme, [&](const QVariantMap &r) {
            statuses.append(r.value("resultStatus").toString());
        });
        QVERIFY(waitUntil([&] { return !wallet.opened.isEmpty(); }));
        QCOMPARE(server.receivedCount(), 1);
        const JsonObject posted = server.lastReceived().json;
        // The posted JSON carries the order text verbatim under "order".
        QCOMPARE(posted.value(QStringLiteral("order")).text(), order("sn1"));
        // Signed with the wallet's own key, which the far end reads from the same file.
        const std::optional<QByteArray> key = WalletKey::load(testKeyFile());
        QVERIFY(key);
        QVERIFY(WalletKey::verify(*key, order("sn1"), posted.value(QStringLiteral("wallet_sign")).text()));
        wallet.kit.processPaymentResult(wallet.opened.constFirst(), {});
        QCOMPARE(statuses, QStringList{status});
    }

    // Without a key it may use, the wallet asks the far end for nothing and the payment fails.
    void approveWithoutAKey()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("wallet.key"));
        // The key is created, then made readable by group and others, which the key rules refuse
        // (see keyFile_data).
        QVERIFY(WalletKey::loadOrCreate(path));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                QFile::ReadOther));
        FixtureServer server;
        server.enqueue(FixtureServer::Reply(200, R"({"resultStatus":"9000","out_trade_no":"sn1"})"));
        RecordingKit wallet(WalletMode::Approve, server.url(), path);
        QStringList statuses;
        wallet.kit.payOrder(order("sn1"), WalletKit::AppScheme, [&](const QVariantMap &r) {
            statuses.append(r.value("resultStatus").toString());
        });
        QVERIFY(waitUntil([&] { return !wallet.opened.isEmpty(); }));
        wallet.kit.processPaymentResult(wallet.opened.constFirst(), {});
        QCOMPARE(statuses, QStringList{"4000"});
        // With the key refused, the server receives nothing and the payment returns "4000".
        QCOMPARE(server.receivedCount(), 0);
    }

    // The key file: made for its owner only when missing and then kept; refused when others may
    // read it or it holds anything but a key.
    void keyFile_data()
    {
        // mode applies only when a file is written, so "missing" leaves it at 0.
        QTest::addColumn<QByteArray>("content"); // written first; empty for no file
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("usable");
        // 64 hex characters plus a newline are accepted; they decode to the 32 bytes checked
        // below.
        const QByteArray key = QByteArray(64, 'a') + '\n';
        QTest::newRow("missing") << QByteArray() << 0 << true;
        QTest::newRow("owner only") << key << 0600 << true;
        QTest::newRow("readable by the group") << key << 0640 << false;
        QTest::newRow("writable by others") << key << 0602 << false;
        // 62 characters are two short of the 64 needed.
        QTest::newRow("short") << QByteArray(62, 'a') << 0600 << false;
        // 'g' is not a hex digit, so the length alone is not enough.
        QTest::newRow("not hex") << QByteArray(64, 'g') << 0600 << false;
    }
    void keyFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(bool, usable);
        QTemporaryDir folder;
        // For "missing" even the wallet folder is absent, so loadOrCreate must create it, with
        // mode 0700 as checked below.
        const QString path = folder.filePath(QStringLiteral("wallet/wallet.key"));
        if (!content.isEmpty()) {
            QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("wallet"))));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            file.close();
            // chmod sets the exact bits, unaffected by the umask the file was created under.
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        }
        QString error;
        const std::optional<QByteArray> made = WalletKey::loadOrCreate(path, &error);
        QCOMPARE(made.has_value(), usable);
        // An error text is set exactly when the key is refused.
        QCOMPARE(error.isEmpty(), usable);
        if (!usable)
            return;
        QCOMPARE(made->size(), 32);
        // Loading again yields the same bytes, so loadOrCreate kept the file rather than writing a
        // new key.
        QCOMPARE(WalletKey::load(path), made); // kept, not made again
        QCOMPARE(WalletKey::loadOrCreate(path), made);
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Whether created or given, an accepted file ends owner-only, 0600.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        if (content.isEmpty()) {
            QCOMPARE(::stat(QFile::encodeName(folder.filePath(QStringLiteral("wallet"))).constData(), &info),
                     0);
            QCOMPARE(info.st_mode & 0777, mode_t(0700));
        }
        const QString signature = WalletKey::sign(*made, QStringLiteral("out_trade_no=\"sn1\""));
        QVERIFY(WalletKey::verify(*made, QStringLiteral("out_trade_no=\"sn1\""), signature));
        // Changing either the text or the key makes verify fail.
        QVERIFY(!WalletKey::verify(*made, QStringLiteral("out_trade_no=\"sn2\""), signature));
        QVERIFY(!WalletKey::verify(QByteArray(32, 'k'), QStringLiteral("out_trade_no=\"sn1\""), signature));
    }

    // A payment replaced before its return: only the new one returns.
    void replacedPaymentDoesNotReturn()
    {
        // Cancel returns without a server, so no gateway is needed.
        RecordingKit wallet(WalletMode::Cancel);
        QStringList completed;
        wallet.kit.payOrder(order("sn1"), WalletKit::AppScheme,
                            [&](const QVariantMap &) { completed << "one"; });
        // Replaces sn1 before the event loop runs, so sn1's return must never be opened.
        wallet.kit.payOrder(order("sn2"), WalletKit::AppScheme,
                            [&](const QVariantMap &) { completed << "two"; });
        QVERIFY(waitUntil([&] { return !wallet.opened.isEmpty(); }));
        // An extra 50 ms gives a late sn1 return time to appear before the size check.
        QTest::qWait(50);
        QCOMPARE(wallet.opened.size(), 1);
        QVERIFY(wallet.opened.constFirst().query().contains(QStringLiteral("out_trade_no=sn2")));
        wallet.kit.processPaymentResult(wallet.opened.constFirst(), {});
        QCOMPARE(completed, QStringList{"two"});
    }

    // The order's text: fields in their fixed order, values as they are, "&" before all but the
    // partner; read back into the same order.
    void orderText()
    {
        Order order;
        order.appID = QStringLiteral("app");
        order.amount = QStringLiteral("12.50");
        order.tradeNO = QStringLiteral("sn1");
        order.productName = QStringLiteral("余额 充值&");
        order.extraParams = {{QStringLiteral("sign"), QStringLiteral("c2ln")}};
        // Without a partner the text begins with "&"; a value is not escaped.
        const QString text = order.description();
        QCOMPARE(text, QStringLiteral(
                           "&out_trade_no=\"sn1\"&subject=\"余额 充值&\"&total_fee=\"12.50\"&app_id=\"app\""
                           "&sign=\"c2ln\""));
        order.productName = QStringLiteral("余额充值");
        order.partner = QStringLiteral("2088");
        const QString withPartner = order.description();
        QVERIFY(withPartner.startsWith(QStringLiteral("partner=\"2088\"&out_trade_no=")));
        const std::optional<Order> read = Order::fromText(withPartner);
        QVERIFY(read);
        QCOMPARE(read->description(), withPartner);
        QCOMPARE(read->tradeNO, std::optional<QString>(QStringLiteral("sn1")));
        QCOMPARE(read->extraParams.size(), 1);
        // The first 20 characters cut through a quoted value, and that cut text is rejected.
        QVERIFY(Order::fromText(order.description().mid(0, 20)) == std::nullopt);
        // An empty field between "&&" makes the whole text unreadable.
        QVERIFY(!Order::fromText(QStringLiteral("a=\"1\"&&b=\"2\"")));
        // An unquoted value is rejected, as in modes_data's "unreadable order".
        QVERIFY(!Order::fromText(QStringLiteral("a=1")));
    }

    void modeNames()
    {
        // Names are trimmed and matched regardless of case, in underscore form.
        QVERIFY(walletModeFromText(QStringLiteral(" Approve_Unpaid ")) == WalletMode::ApproveUnpaid);
        QVERIFY(walletModeFromText(QStringLiteral("no_return")) == WalletMode::NoReturn);
        // An unknown name gives an empty optional.
        QVERIFY(!walletModeFromText(QStringLiteral("pay")));
    }
};

// QTEST_MAIN builds the application object whose event loop the waits in these tests run.
QTEST_MAIN(TestWalletKit)
#include "tst_walletkit.moc"
