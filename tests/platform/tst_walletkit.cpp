#include "walletkit.h"

#include <QSignalSpy>
#include <QTest>

class TestWalletKit : public QObject
{
    Q_OBJECT

private slots:
    // A return address reaches the pending completion only when it is one of ours.
    void paymentResult_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("memo");

        QTest::newRow("success") << "comkelmorashopo2o://safepay/?resultStatus=9000&memo=&result=ok" << true
                                 << "9000"
                                 << "";
        QTest::newRow("cancelled, memo percent-encoded")
            << "comkelmorashopo2o://safepay/?resultStatus=6001&memo=%E7%94%A8%E6%88%B7%E5%8F%96%E6%B6%88"
            << true << "6001"
            << "用户取消";
        QTest::newRow("encoded separators stay in the value")
            << "comkelmorashopo2o://safepay/?resultStatus=4000&memo=a%26resultStatus%3D9000" << true << "4000"
            << "a&resultStatus=9000";
        QTest::newRow("scheme and host in capitals")
            << "COMKELMORASHOPO2O://SAFEPAY/?resultStatus=9000" << true << "9000"
            << "";
        QTest::newRow("other scheme") << "otherapp://safepay/?resultStatus=9000" << false << ""
                                      << "";
        QTest::newRow("authorisation host")
            << "comkelmorashopo2o://platformapi/?resultStatus=9000" << false << ""
            << "";
        QTest::newRow("host as path") << "comkelmorashopo2o:safepay?resultStatus=9000" << false << ""
                                      << "";
        QTest::newRow("no result status") << "comkelmorashopo2o://safepay/?memo=x" << false << ""
                                          << "";
        QTest::newRow("empty result status") << "comkelmorashopo2o://safepay/?resultStatus=" << false << ""
                                             << "";
        QTest::newRow("not an address") << "" << false << ""
                                        << "";
    }
    void paymentResult()
    {
        QFETCH(QString, address);
        QFETCH(bool, completes);
        QFETCH(QString, status);
        QFETCH(QString, memo);

        DesktopWalletKit kit;
        QList<QVariantMap> results;
        kit.payOrder(QStringLiteral("partner=\"2088\"&total_fee=\"1\""), WalletKit::AppScheme,
                     [&](const QVariantMap &r) { results.append(r); });
        kit.processPaymentResult(QUrl(address), {});
        QCOMPARE(results.size(), completes ? 1 : 0);
        QCOMPARE(kit.hasPendingPayment(), !completes);
        if (completes) {
            QCOMPARE(results[0].value("resultStatus").toString(), status);
            QCOMPARE(results[0].value("memo").toString(), memo);
        }
    }

    void completionRunsOnceOnly()
    {
        DesktopWalletKit kit;
        int calls = 0;
        kit.payOrder("order", WalletKit::AppScheme, [&](const QVariantMap &) { ++calls; });
        const QUrl back("comkelmorashopo2o://safepay/?resultStatus=9000");
        kit.processPaymentResult(back, {});
        kit.processPaymentResult(back, {});
        QCOMPARE(calls, 1);
        QVERIFY(!kit.hasPendingPayment());
    }

    // A return address that is not taken leaves the payment pending for the real one.
    void ignoredAddressKeepsThePaymentPending()
    {
        DesktopWalletKit kit;
        QStringList statuses;
        kit.payOrder("order", WalletKit::AppScheme,
                     [&](const QVariantMap &r) { statuses.append(r.value("resultStatus").toString()); });
        kit.processPaymentResult(QUrl("evil://safepay/?resultStatus=9000"), {});
        QVERIFY(statuses.isEmpty());
        kit.processPaymentResult(QUrl("comkelmorashopo2o://safepay/?resultStatus=6001"), {});
        QCOMPARE(statuses, QStringList{"6001"});
    }

    void nothingPending()
    {
        DesktopWalletKit kit;
        const QUrl back("comkelmorashopo2o://safepay/?resultStatus=9000");
        kit.processPaymentResult(back, {}); // no completion, no standby: nothing happens

        QList<QVariantMap> standby;
        kit.processPaymentResult(back, [&](const QVariantMap &r) { standby.append(r); });
        QCOMPARE(standby.size(), 1);
        QCOMPARE(standby[0].value("resultStatus").toString(), QStringLiteral("9000"));
    }

    // A completion may start the next payment; that one must stay pending.
    void completionMayStartTheNextPayment()
    {
        DesktopWalletKit kit;
        int second = 0;
        kit.payOrder("first", WalletKit::AppScheme, [&](const QVariantMap &) {
            kit.payOrder("second", WalletKit::AppScheme, [&](const QVariantMap &) { ++second; });
        });
        kit.processPaymentResult(QUrl("comkelmorashopo2o://safepay/?resultStatus=9000"), {});
        QVERIFY(kit.hasPendingPayment());
        QCOMPARE(kit.pendingOrderText(), QStringLiteral("second"));
        kit.processPaymentResult(QUrl("comkelmorashopo2o://safepay/?resultStatus=9000"), {});
        QCOMPARE(second, 1);
    }

    void newPaymentReplacesThePendingOne()
    {
        DesktopWalletKit kit;
        QSignalSpy started(&kit, &WalletKit::paymentStarted);
        QStringList completed;
        kit.payOrder("one", WalletKit::AppScheme, [&](const QVariantMap &) { completed.append("one"); });
        kit.payOrder("two", WalletKit::AppScheme, [&](const QVariantMap &) { completed.append("two"); });
        QCOMPARE(started.size(), 2);
        QCOMPARE(started.at(1).at(0).toString(), QStringLiteral("two"));
        kit.processPaymentResult(QUrl("comkelmorashopo2o://safepay/?resultStatus=9000"), {});
        QCOMPARE(completed, QStringList{"two"});
    }

    // No authorisation is ever started: an authorisation result reaches only a standby callback,
    // never the pending payment.
    void authResultNeverCompletesThePayment()
    {
        DesktopWalletKit kit;
        int payments = 0;
        kit.payOrder("order", WalletKit::AppScheme, [&](const QVariantMap &) { ++payments; });
        QList<QVariantMap> standby;
        kit.processAuthResult(QUrl("comkelmorashopo2o://platformapi/?resultStatus=9000"),
                              [&](const QVariantMap &r) { standby.append(r); });
        kit.processAuthResult(QUrl("comkelmorashopo2o://safepay/?resultStatus=9000"),
                              [&](const QVariantMap &r) { standby.append(r); });
        QCOMPARE(payments, 0);
        QCOMPARE(standby.size(), 1);
        QVERIFY(kit.hasPendingPayment());
    }
};

QTEST_MAIN(TestWalletKit)
#include "tst_walletkit.moc"
