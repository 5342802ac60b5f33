// The push channel's far end: a WebSocket on "/push" with the registration id the shop gave at
// sign-in or by "shop.upload_push_token" receives a notice for each change of the shop's orders,
// balance and messages; other shops' notices and other ids get nothing.

#include "pushchannel.h"
#include "sandboxtestclient.h"

#include <QStandardPaths>
#include <QWebSocket>

namespace {

// A client end of the channel that keeps what it receives.
struct Listener
{
    QWebSocket socket;
    QStringList texts;

    bool open(quint16 port, const QString &id)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &text) { texts.append(text); });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/push?registration_id=%2").arg(port).arg(id)));
        return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }

    // The notices received, as "<action> <title> <content> <data>".
    QStringList notices() const
    {
        QStringList out;
        for (const QString &text : texts) {
            const JsonValue message = QvJsonUtility::jsonValueFromString(text).value_or(JsonValue());
            const JsonValue notice =
                QvJsonUtility::jsonValueFromString(message["content"].toString()).value_or(JsonValue());
            out << QStringLiteral("%1/%2 %3 %4 %5")
                       .arg(notice["app"].text(), notice["platform"].text(), notice["action"].text(),
                            notice["title"].text(),
                            QvJsonUtility::jsonValueFromObject(notice["data"]).value_or(QString()));
        }
        return out;
    }
};

} // namespace

class TestPushChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void noticesForTheShopsChanges();
    void idsAndShopsMatch();
    void plainRequestsAndOtherPaths();

private:
    std::unique_ptr<SandboxServer> m_server;
    std::unique_ptr<SandboxClient> m_shop;
};

void TestPushChannel::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    Config::setCurrent(Config::defaults());
    m_server = std::make_unique<SandboxServer>(testOptions());
    QVERIFY(m_server->start(0) != 0);
    m_shop = std::make_unique<SandboxClient>(m_server->port());
}

void TestPushChannel::cleanupTestCase()
{
    m_shop.reset();
    m_server.reset();
}

void TestPushChannel::init()
{
    m_shop->sim(QStringLiteral("reset"));
    QVERIFY(m_shop->signIn(SandboxService::DemoPhone));
    QCOMPARE(m_shop->callAs(QStringLiteral("shop.upload_push_token"), {{"push_token", "reg-1"}}).errcode(),
             10000);
}

void TestPushChannel::noticesForTheShopsChanges()
{
    Listener listener;
    QVERIFY(listener.open(m_server->port(), QStringLiteral("reg-1")));
    QVERIFY(waitUntil([this] { return m_server->pushChannel().connectionCount() == 1; }));

    const QString order =
        m_server->service()
            .db()
            .scalar(
                QStringLiteral("SELECT id FROM orders WHERE shop_id = 1001 AND order_status = '10' LIMIT 1"))
            .toString();
    for (const char *state : {"20", "30", "40"})
        m_shop->sim(QStringLiteral("advance_order"), {{"order_id", order}, {"order_status", state}});
    const QString other =
        m_server->service()
            .db()
            .scalar(
                QStringLiteral("SELECT id FROM orders WHERE shop_id = 1001 AND order_status = '10' LIMIT 1"))
            .toString();
    m_shop->sim(QStringLiteral("advance_order"), {{"order_id", other}, {"order_status", "99"}});
    m_shop->sim(QStringLiteral("message"), {{"title", "系统通知"}, {"content", "明天停机维护"}});
    QCOMPARE(m_shop->callAs(QStringLiteral("balance.withdraw"), {{"owner_id", "1001"}, {"amount", "1.50"}})
                 .errcode(),
             10000);

    QVERIFY(waitUntil([&listener] { return listener.texts.size() == 6; }));
    const QString message =
        m_server->service().db().scalar(QStringLiteral("SELECT MAX(id) FROM messages")).toString();
    const QString record =
        m_server->service().db().scalar(QStringLiteral("SELECT MAX(id) FROM balance_records")).toString();
    QCOMPARE(
        listener.notices(),
        QStringList({
            QStringLiteral(
                "shop/all shop_confirm_order 订单通知 {\"order_id\":\"%1\",\"order_status\":\"20\"}")
                .arg(order),
            QStringLiteral(
                "shop/all shop_confirm_order 订单通知 {\"order_id\":\"%1\",\"order_status\":\"30\"}")
                .arg(order),
            QStringLiteral(
                "shop/all shop_finish_order 订单通知 {\"order_id\":\"%1\",\"order_status\":\"40\"}")
                .arg(order),
            QStringLiteral("shop/all shop_retry_order 订单通知 {\"order_id\":\"%1\",\"order_status\":\"99\"}")
                .arg(other),
            QStringLiteral("shop/all message 系统通知 {\"message_id\":\"%1\"}").arg(message),
            QStringLiteral("shop/all shop_change_balance 余额变动 {\"balance_id\":\"%1\"}").arg(record),
        }));
}

void TestPushChannel::idsAndShopsMatch()
{
    Listener mine;
    Listener stranger;
    QVERIFY(mine.open(m_server->port(), QStringLiteral("reg-1")));
    QVERIFY(stranger.open(m_server->port(), QStringLiteral("reg-2")));
    QVERIFY(waitUntil([this] { return m_server->pushChannel().connectionCount() == 2; }));

    // A message for the second shop: the demo shop's id hears nothing of it.
    m_shop->sim(QStringLiteral("message"), {{"shop_id", 1002}, {"title", "t"}, {"content", "c"}});
    // A new id given at sign-in replaces the old one.
    m_shop->sim(QStringLiteral("message"), {{"title", "first"}, {"content", "c"}});
    QVERIFY(waitUntil([&mine] { return mine.texts.size() == 1; }));
    const ServiceReply login =
        m_shop->call(QStringLiteral("shop.login"), {{"shop_phone", SandboxService::DemoPhone},
                                                    {"password", DemoPassword},
                                                    {"push_token", "reg-2"},
                                                    {"servicer_type", "1"}});
    QCOMPARE(login.errcode(), 10000);
    m_shop->sim(QStringLiteral("message"), {{"title", "second"}, {"content", "c"}});
    QVERIFY(waitUntil([&stranger] { return stranger.texts.size() == 1; }));
    QTest::qWait(100);
    QCOMPARE(mine.texts.size(), 1);
    QVERIFY(stranger.notices().constFirst().contains(u"second"));

    // A connection that goes away is forgotten.
    mine.socket.close();
    QVERIFY(waitUntil([this] { return m_server->pushChannel().connectionCount() == 1; }));
}

void TestPushChannel::plainRequestsAndOtherPaths()
{
    QCOMPARE(m_shop->get(QStringLiteral("/push")).status, 400);
    // A WebSocket without an id is closed.
    QWebSocket socket;
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/push").arg(m_server->port())));
    QVERIFY(waitUntil([&socket] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(m_server->pushChannel().connectionCount(), 0);
}

QTEST_MAIN(TestPushChannel)
#include "tst_pushchannel.moc"
