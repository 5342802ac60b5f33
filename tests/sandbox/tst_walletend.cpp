// The wallet's far end (/wallet/pay, served without --sim): it pays exactly the wallet order that
// "pay.add" built and signed, once, and only when the wallet asks with its own key.
#include "sandboxtestclient.h"
#include "walletkey.h"
#include "walletorder.h"

#include <QStandardPaths>

// One server, built with testOptions(nullptr, false), and one signed-in shop client serve every
// test. The wallet's key is read from the key file named in the server's options.
class TestWalletEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pays_data();
    void pays();
    void paysOnce();
    void requestSecretPaysNoOrder();

private:
    // A new top-up of 12.50 by the shop: its payment number and order text.
    std::pair<QString, QString> newOrder(SandboxClient &shop);
    // Asks the wallet end to pay the order text, with the wallet's signature made with the key.
    ServiceReply pay(const QString &orderText, const QByteArray &key);
    // Reads the top-up's is_finish as text: "1" once paid, "0" before.
    QString finished(SandboxClient &shop, const QString &paySn);

    std::unique_ptr<SandboxServer> m_server;
    std::unique_ptr<SandboxClient> m_shop;
    // The wallet's 32-byte key, shared with the wallet end through the key file.
    QByteArray m_walletKey;
};

void TestWalletEnd::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    Config::setCurrent(Config::defaults());
    m_server = std::make_unique<SandboxServer>(testOptions(nullptr, false));
    QVERIFY(m_server->start(0) != 0);
    m_shop = std::make_unique<SandboxClient>(m_server->port());
    QVERIFY(m_shop->signIn(SandboxService::DemoPhone));
    // The desktop wallet's key, from the file it shares with the wallet end.
    m_walletKey = WalletKey::loadOrCreate(m_server->service().options().walletKeyFile).value_or(QByteArray());
    QCOMPARE(m_walletKey.size(), 32);
}

void TestWalletEnd::cleanupTestCase()
{
    m_shop.reset();
    m_server.reset();
}

std::pair<QString, QString> TestWalletEnd::newOrder(SandboxClient &shop)
{
    const JsonValue data =
        shop.callAs(QStringLiteral("pay.add"), {{QStringLiteral("total_fee"), QStringLiteral("12.50")},
                                                {QStringLiteral("payment_id"), QStringLiteral("2")}})
            .data();
    // pay.add answers with the payment number and the order text under "request"; the tests send
    // that text back to the wallet end.
    return {data["pay_sn"].text(), data["request"].text()};
}

ServiceReply TestWalletEnd::pay(const QString &orderText, const QByteArray &key)
{
    JsonObject body{{QStringLiteral("order"), JsonValue(orderText)}};
    // An empty key leaves wallet_sign out entirely, which is how the "nobody" rows send an
    // unsigned request.
    if (!key.isEmpty())
        body.insert(QStringLiteral("wallet_sign"), JsonValue(WalletKey::sign(key, orderText)));
    // Writes the body as compact JSON; if it cannot be written, an empty body is posted instead.
    return m_shop->post(SandboxServer::WalletPayPath,
                        QvJsonUtility::jsonValueFromObject(JsonValue(body)).value_or(QString()).toUtf8());
}

QString TestWalletEnd::finished(SandboxClient &shop, const QString &paySn)
{
    return shop.callAs(QStringLiteral("pay.get"), {{QStringLiteral("pay_sn"), paySn}})
        .data()["is_finish"]
        .text();
}

// Each row combines a change to the order text with the key that signs the request; only the
// untouched text signed by the wallet pays.
void TestWalletEnd::pays_data()
{
    QTest::addColumn<QString>("change"); // what is done to the order text
    QTest::addColumn<QString>("signer"); // whose key signs the request to the wallet end
    QTest::addColumn<bool>("paid");
    QTest::newRow("as built") << ""
                              << "wallet" << true;
    QTest::newRow("not signed by the wallet") << ""
                                              << "nobody" << false;
    QTest::newRow("signed with the client's request secret") << ""
                                                             << "client" << false;
    QTest::newRow("amount raised") << "amount"
                                   << "wallet" << false;
    QTest::newRow("service's signature removed") << "unsigned"
                                                 << "wallet" << false;
    QTest::newRow("service's signature of another text") << "resigned"
                                                         << "wallet" << false;
    QTest::newRow("not a text") << "number"
                                << "wallet" << false;
}

void TestWalletEnd::pays()
{
    QFETCH(QString, change);
    QFETCH(QString, signer);
    QFETCH(bool, paid);
    const auto [paySn, order] = newOrder(*m_shop);
    QVERIFY(!paySn.isEmpty());
    // The order text must name its own pay_sn as out_trade_no, or the amount and signature checks
    // below would mean nothing.
    QVERIFY(order.contains(QStringLiteral("out_trade_no=\"%1\"").arg(paySn)));
    // The service's own signature is the last "&sign=" part. "unsigned" cuts it off, and
    // "resigned" replaces it with a signature of 32 'x' bytes.
    const qsizetype signAt = order.lastIndexOf(QStringLiteral("&sign="));
    QString text = order;
    // The amount row raises 12.50 to 1250.00 and keeps the service's original signature.
    if (change == u"amount")
        text.replace(QStringLiteral("total_fee=\"12.50\""), QStringLiteral("total_fee=\"1250.00\""));
    else if (change == u"unsigned")
        text = order.left(signAt);
    else if (change == u"resigned")
        text = order.left(signAt) + QStringLiteral("&sign=\"") +
               QString::fromLatin1(QByteArray(32, 'x').toBase64()) + QStringLiteral("\"");
    // The client key is the request secret from the default config, the one found in the client's
    // settings.
    const QByteArray key = signer == u"wallet"   ? m_walletKey
                           : signer == u"client" ? Config::defaults().signSecret.toUtf8()
                                                 : QByteArray();
    // The "number" row posts an order that is a JSON number, bypassing pay() and its signing.
    const ServiceReply reply =
        change == u"number" ? m_shop->post(SandboxServer::WalletPayPath, "{\"order\":1}") : pay(text, key);
    // A paid row gets 200 with resultStatus 9000 and the top-up reads finished. Every refused row
    // gets 400 with 4000 and leaves it unfinished.
    QCOMPARE(reply.status, paid ? 200 : 400);
    QCOMPARE(reply.json["resultStatus"].text(), paid ? QStringLiteral("9000") : QStringLiteral("4000"));
    QCOMPARE(finished(*m_shop, paySn), paid ? QStringLiteral("1") : QStringLiteral("0"));
}

// The same text, validly signed, pays once. The second attempt gets 400 and the payment stays
// finished.
void TestWalletEnd::paysOnce()
{
    const auto [paySn, order] = newOrder(*m_shop);
    QCOMPARE(pay(order, m_walletKey).status, 200);
    QCOMPARE(pay(order, m_walletKey).status, 400);
    QCOMPARE(finished(*m_shop, paySn), QStringLiteral("1"));
}

// Everything in the client's settings file, its request secret included, pays no order: not another
// shop's pending top-up through an order text written and signed with that secret.
void TestWalletEnd::requestSecretPaysNoOrder()
{
    SandboxClient other(m_server->port());
    QVERIFY(other.signIn(SandboxService::SecondDemoPhone));
    // The target is another shop's pending top-up, which this client did not create.
    const auto [paySn, order] = newOrder(other);
    QVERIFY(!paySn.isEmpty());

    const QString secret = Config::defaults().signSecret;
    // Builds an order text through Order::description for the same pay_sn and amount, then signs
    // it with the request secret in the "&sign=" form the service uses.
    Order forged;
    forged.tradeNO = paySn;
    forged.amount = QStringLiteral("12.50");
    const QString text = forged.description();
    const QString forgedOrder =
        text + QStringLiteral("&sign=\"%1\"").arg(WalletKey::sign(secret.toUtf8(), text));
    // Both the forged text and the genuine one are refused, whether signed with the secret or not
    // signed at all.
    for (const QString &candidate : {forgedOrder, order}) {
        QCOMPARE(pay(candidate, secret.toUtf8()).status, 400);
        QCOMPARE(pay(candidate, QByteArray()).status, 400);
    }
    QCOMPARE(finished(other, paySn), QStringLiteral("0"));
    // Queries the payments table directly, so a payment marked paid without is_finish changing
    // would still be caught.
    const qint64 paid =
        m_server->service()
            .db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM payments WHERE pay_sn = ? AND status = 'paid'"),
                    {paySn})
            .toLongLong();
    QCOMPARE(paid, qint64(0));
}

QTEST_MAIN(TestWalletEnd)
#include "tst_walletend.moc"
