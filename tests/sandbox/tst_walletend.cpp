// The wallet's far end (/wallet/pay, served without --sim): it pays exactly the wallet order that
// "pay.add" built and signed, once.
#include "sandboxtestclient.h"

#include <QStandardPaths>

class TestWalletEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pays_data();
    void pays();
    void paysOnce();

private:
    // A new top-up of 12.50 by the demo shop: its payment number and order text.
    std::pair<QString, QString> newOrder();
    ServiceReply pay(const QString &orderText);
    QString finished(const QString &paySn);

    std::unique_ptr<SandboxServer> m_server;
    std::unique_ptr<SandboxClient> m_shop;
};

void TestWalletEnd::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    Config::setCurrent(Config::defaults());
    m_server = std::make_unique<SandboxServer>(testOptions(nullptr, false));
    QVERIFY(m_server->start(0) != 0);
    m_shop = std::make_unique<SandboxClient>(m_server->port());
    QVERIFY(m_shop->signIn(SandboxService::DemoPhone));
}

void TestWalletEnd::cleanupTestCase()
{
    m_shop.reset();
    m_server.reset();
}

std::pair<QString, QString> TestWalletEnd::newOrder()
{
    const JsonValue data =
        m_shop
            ->callAs(QStringLiteral("pay.add"), {{QStringLiteral("total_fee"), QStringLiteral("12.50")},
                                                 {QStringLiteral("payment_id"), QStringLiteral("2")}})
            .data();
    return {data["pay_sn"].text(), data["request"].text()};
}

ServiceReply TestWalletEnd::pay(const QString &orderText)
{
    const QString body = QvJsonUtility::jsonValueFromObject(
                             JsonValue(JsonObject{{QStringLiteral("order"), JsonValue(orderText)}}))
                             .value_or(QString());
    return m_shop->post(SandboxServer::WalletPayPath, body.toUtf8());
}

QString TestWalletEnd::finished(const QString &paySn)
{
    return m_shop->callAs(QStringLiteral("pay.get"), {{QStringLiteral("pay_sn"), paySn}})
        .data()["is_finish"]
        .text();
}

void TestWalletEnd::pays_data()
{
    QTest::addColumn<QString>("change"); // what is done to the order text
    QTest::addColumn<bool>("paid");
    QTest::newRow("as built") << "" << true;
    QTest::newRow("amount raised") << "amount" << false;
    QTest::newRow("signature removed") << "unsigned" << false;
    QTest::newRow("signature of another text") << "resigned" << false;
    QTest::newRow("not a text") << "number" << false;
}

void TestWalletEnd::pays()
{
    QFETCH(QString, change);
    QFETCH(bool, paid);
    const auto [paySn, order] = newOrder();
    QVERIFY(!paySn.isEmpty());
    QVERIFY(order.contains(QStringLiteral("out_trade_no=\"%1\"").arg(paySn)));
    const qsizetype signAt = order.lastIndexOf(QStringLiteral("&sign="));
    QString text = order;
    if (change == u"amount")
        text.replace(QStringLiteral("total_fee=\"12.50\""), QStringLiteral("total_fee=\"1250.00\""));
    else if (change == u"unsigned")
        text = order.left(signAt);
    else if (change == u"resigned")
        text = order.left(signAt) + QStringLiteral("&sign=\"") +
               QString::fromLatin1(QByteArray(32, 'x').toBase64()) + QStringLiteral("\"");
    const ServiceReply reply =
        change == u"number" ? m_shop->post(SandboxServer::WalletPayPath, "{\"order\":1}") : pay(text);
    QCOMPARE(reply.status, paid ? 200 : 400);
    QCOMPARE(reply.json["resultStatus"].text(), paid ? QStringLiteral("9000") : QStringLiteral("4000"));
    QCOMPARE(finished(paySn), paid ? QStringLiteral("1") : QStringLiteral("0"));
}

void TestWalletEnd::paysOnce()
{
    const auto [paySn, order] = newOrder();
    QCOMPARE(pay(order).status, 200);
    QCOMPARE(pay(order).status, 400);
    QCOMPARE(finished(paySn), QStringLiteral("1"));
}

QTEST_MAIN(TestWalletEnd)
#include "tst_walletend.moc"
