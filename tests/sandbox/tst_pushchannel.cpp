// The push channel's far end: a push kit registers, a session of the shop binds its id, and a
// WebSocket on "/push" that presents the registration's secret receives a notice for each change of
// the shop's orders, balance and messages. Sockets without the secret, other shops and other ids get
// nothing; a shop cannot take an id bound to another shop. The channel only speaks, keeps its
// sockets within bounds (giving signed-in shops room before anyone else, and a fair share of a full
// channel to each), keeps them open past the idle time-out and keeps a missed notice for the next
// socket, numbered on across restarts; registrations never bound expire.

#include "heappeak.h"
#include "pushchannel.h"
#include "sandboxtestclient.h"

#include <QCryptographicHash>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtEndian>

namespace {

constexpr int IdleMs = 400;
// The sandbox's clock runs this many seconds ahead of the system's.
qint64 clockShift = 0;

struct Registration
{
    QString id;
    QString secret;
};

// A new registration from the server the client talks to.
Registration registerKit(SandboxClient &client)
{
    const ServiceReply reply =
        client.post(QStringLiteral("/push/register"),
                    QStringLiteral(R"({"app_key":"%1"})").arg(Config::current().pushAppKey).toUtf8());
    return {reply.json["registration_id"].text(), reply.json["secret"].text()};
}

// Binds the registration to the client's signed-in shop; whether it was bound.
bool bindKit(SandboxClient &client, const Registration &registration)
{
    return client.callAs(QStringLiteral("shop.upload_push_token"), {{"push_token", registration.id}})
               .errcode() == 10000;
}

// A client end of the channel that keeps what it receives.
struct Listener
{
    QWebSocket socket;
    QStringList texts;

    void start(quint16 port, const Registration &registration, const QString &extraQuery = QString())
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &text) { texts.append(text); });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/push?registration_id=%2%3")
                                         .arg(port)
                                         .arg(registration.id, extraQuery)));
        if (!registration.secret.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + registration.secret.toLatin1());
        socket.open(request);
    }
    bool open(quint16 port, const Registration &registration, const QString &extraQuery = QString())
    {
        start(port, registration, extraQuery);
        return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }

    // The notices received, as "<app>/<platform> <action> <title> <data>".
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
    QString lastSeq() const
    {
        return QvJsonUtility::jsonValueFromString(texts.constLast()).value_or(JsonValue())["seq"].text();
    }
};

QByteArray openingRequest(const Registration &registration)
{
    return "GET /push?registration_id=" + registration.id.toLatin1() +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
           "Authorization: Bearer " +
           registration.secret.toLatin1() + "\r\n\r\n";
}

// A push socket spoken by hand: the opening handshake, then frames as the test writes them.
struct RawSocket
{
    QTcpSocket tcp;
    QByteArray received;

    bool open(quint16 port, const Registration &registration, int receiveBuffer = 0)
    {
        if (receiveBuffer > 0)
            tcp.setReadBufferSize(receiveBuffer);
        tcp.connectToHost(QHostAddress::LocalHost, port);
        if (!tcp.waitForConnected(5000))
            return false;
        if (receiveBuffer > 0)
            tcp.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBuffer);
        tcp.write(openingRequest(registration));
        if (receiveBuffer > 0)
            return waitUntil([this] { return tcp.bytesAvailable() > 0 && tcp.peek(12) == "HTTP/1.1 101"; });
        QObject::connect(&tcp, &QTcpSocket::readyRead, [this] { received += tcp.readAll(); });
        return waitUntil([this] { return received.contains("\r\n\r\n"); }) && received.startsWith("HTTP/1.1 101");
    }
    bool closed() const { return tcp.state() == QAbstractSocket::UnconnectedState; }
};

// A client frame; masked unless told otherwise. `announced` overrides the length in the header.
QByteArray clientFrame(quint8 first, const QByteArray &payload, bool masked = true, qint64 announced = -1)
{
    const quint64 length = announced >= 0 ? quint64(announced) : quint64(payload.size());
    QByteArray out(1, char(first));
    const char maskBit = masked ? char(0x80) : char(0);
    if (length < 126) {
        out.append(char(maskBit | char(length)));
    } else if (length < 65536) {
        out.append(char(maskBit | 126));
        QByteArray bytes(2, Qt::Uninitialized);
        qToBigEndian<quint16>(quint16(length), bytes.data());
        out += bytes;
    } else {
        out.append(char(maskBit | 127));
        QByteArray bytes(8, Qt::Uninitialized);
        qToBigEndian<quint64>(length, bytes.data());
        out += bytes;
    }
    const QByteArray mask("\x11\x22\x33\x44", 4);
    if (masked)
        out += mask;
    for (qsizetype i = 0; i < payload.size(); ++i)
        out.append(masked ? char(payload.at(i) ^ mask.at(i % 4)) : payload.at(i));
    return out;
}

} // namespace

class TestPushChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void noticesForTheShopsChanges();
    void socketsWithoutTheSecretHearNothing_data();
    void socketsWithoutTheSecretHearNothing();
    void bindingFollowsTheSignedInShop();
    void aRegistrationServesOneShop();
    void unregisteredKitsHearNothing();
    void unusedRegistrationsExpire();
    void plainRequestsAndOtherPaths();

    void clientFramesCloseTheSocket_data();
    void clientFramesCloseTheSocket();
    void framesWithTheOpeningRequest_data();
    void framesWithTheOpeningRequest();
    void aPingIsAnswered_data();
    void aPingIsAnswered();
    void aReaderThatDoesNotReadIsClosed();
    void aPingFloodThatIsNeverReadIsClosed();
    void socketsPerRegistrationAreBounded();
    void unboundSocketsLeaveRoomForSignedInShops();
    void theOldestUnboundSocketMakesWay_data();
    void theOldestUnboundSocketMakesWay();
    void aFullChannelIsSharedAmongShops();

    void openSocketsOutliveTheIdleTimeOut();
    void silentPeersArePingedAndClosed();
    void aMissedNoticeComesWithTheNextSocket();
    void noticeNumbersGrowAcrossARestart();

private:
    Registration registerKit();
    void bind(const Registration &registration);
    QString waitingOrder() const;

    std::unique_ptr<SandboxServer> m_server;
    std::unique_ptr<SandboxClient> m_shop;
    Registration m_kit;
};

void TestPushChannel::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    Config::setCurrent(Config::defaults());
    SandboxOptions options = testOptions();
    options.connections.idleTimeoutMs = IdleMs;
    options.clock = [] { return QDateTime::currentDateTimeUtc().addSecs(clockShift); };
    m_server = std::make_unique<SandboxServer>(options);
    QVERIFY(m_server->start(0) != 0);
    m_shop = std::make_unique<SandboxClient>(m_server->port());
}

void TestPushChannel::cleanupTestCase()
{
    m_shop.reset();
    m_server.reset();
}

Registration TestPushChannel::registerKit()
{
    return ::registerKit(*m_shop);
}

void TestPushChannel::bind(const Registration &registration)
{
    QVERIFY(bindKit(*m_shop, registration));
}

QString TestPushChannel::waitingOrder() const
{
    return m_server->service()
        .db()
        .scalar(QStringLiteral("SELECT id FROM orders WHERE shop_id = 1001 AND order_status = '10' LIMIT 1"))
        .toString();
}

void TestPushChannel::init()
{
    clockShift = 0; // the signed requests carry the system's time
    m_server->pushChannel().setPingInterval(20000);
    m_shop->sim(QStringLiteral("reset"));
    QVERIFY(m_shop->signIn(SandboxService::DemoPhone));
    m_kit = registerKit();
    QVERIFY(!m_kit.id.isEmpty());
    QVERIFY(m_kit.secret.size() >= 32); // at least 128 random bits
    bind(m_kit);
    QVERIFY(waitUntil([this] { return m_server->pushChannel().connectionCount() == 0; }));
}

void TestPushChannel::noticesForTheShopsChanges()
{
    Listener listener;
    QVERIFY(listener.open(m_server->port(), m_kit));
    QVERIFY(waitUntil([this] { return m_server->pushChannel().connectionCount() == 1; }));

    const QString order = waitingOrder();
    for (const char *state : {"20", "30", "40"})
        m_shop->sim(QStringLiteral("advance_order"), {{"order_id", order}, {"order_status", state}});
    const QString other = waitingOrder();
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

void TestPushChannel::socketsWithoutTheSecretHearNothing_data()
{
    QTest::addColumn<QString>("secret");
    QTest::newRow("the id alone") << QString();
    QTest::newRow("a wrong secret") << QStringLiteral("00112233445566778899aabbccddeeff");
    QTest::newRow("another registration's secret") << QStringLiteral("other");
}

// The id is no secret: a socket holding only the shop's id (or a guess at the secret) is closed at
// once and hears none of the shop's notices.
void TestPushChannel::socketsWithoutTheSecretHearNothing()
{
    QFETCH(QString, secret);
    if (secret == u"other")
        secret = registerKit().secret;
    Listener intruder;
    intruder.start(m_server->port(), {m_kit.id, secret});
    QVERIFY(waitUntil([&intruder] { return intruder.socket.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(int(intruder.socket.closeCode()), SandboxPushChannel::CloseUnauthorized);
    QCOMPARE(m_server->pushChannel().connectionCount(), 0);

    Listener shop;
    QVERIFY(shop.open(m_server->port(), m_kit));
    m_shop->sim(QStringLiteral("message"), {{"title", "系统通知"}, {"content", "余额变动"}});
    QVERIFY(waitUntil([&shop] { return shop.texts.size() == 1; }));
    QVERIFY(intruder.texts.isEmpty());
}

// A registration hears the shop whose session bound it, and no other; a shop cannot take the id of
// another shop, neither by upload nor at sign-in.
void TestPushChannel::bindingFollowsTheSignedInShop()
{
    const Registration second = registerKit();
    Listener mine;
    Listener other;
    QVERIFY(mine.open(m_server->port(), m_kit));
    QVERIFY(other.open(m_server->port(), second));

    // The second shop signs in and tries the demo shop's id both ways.
    SandboxClient stranger(m_server->port());
    QVERIFY(stranger.signIn(QStringLiteral("13900139000")));
    const ServiceReply upload =
        stranger.callAs(QStringLiteral("shop.upload_push_token"), {{"push_token", m_kit.id}});
    QCOMPARE(upload.errcode(), 40003);
    // An id the push side never issued binds nothing either.
    QCOMPARE(stranger.callAs(QStringLiteral("shop.upload_push_token"), {{"push_token", "1a0018970a8e2"}})
                 .errcode(),
             40003);
    const ServiceReply login = stranger.call(QStringLiteral("shop.login"), {{"shop_phone", "13900139000"},
                                                                            {"password", DemoPassword},
                                                                            {"push_token", m_kit.id},
                                                                            {"servicer_type", "1"}});
    QCOMPARE(login.errcode(), 10000); // the sign-in itself goes through
    QVERIFY(stranger.signIn(QStringLiteral("13900139000")));
    QCOMPARE(m_server->service().pushRegistrationOf(1002), QString());

    m_shop->sim(QStringLiteral("message"), {{"shop_id", 1002}, {"title", "theirs"}, {"content", "c"}});
    m_shop->sim(QStringLiteral("message"), {{"title", "first"}, {"content", "c"}});
    QVERIFY(waitUntil([&mine] { return mine.texts.size() == 1; }));
    QVERIFY(mine.notices().constFirst().contains(u"first"));

    // The demo shop signs in again with its second registration: the id moves, the old one is quiet.
    const ServiceReply again =
        m_shop->call(QStringLiteral("shop.login"), {{"shop_phone", SandboxService::DemoPhone},
                                                    {"password", DemoPassword},
                                                    {"push_token", second.id},
                                                    {"servicer_type", "1"}});
    QCOMPARE(again.errcode(), 10000);
    m_shop->sim(QStringLiteral("message"), {{"title", "second"}, {"content", "c"}});
    QVERIFY(waitUntil([&other] { return other.texts.size() == 1; }));
    QVERIFY(other.notices().constFirst().contains(u"second"));

    // The first registration, left behind, still serves the demo shop alone.
    QCOMPARE(stranger.callAs(QStringLiteral("shop.upload_push_token"), {{"push_token", m_kit.id}}).errcode(),
             40003);
    QCOMPARE(mine.texts.size(), 1);

    // A connection that goes away is forgotten.
    mine.socket.close();
    QVERIFY(waitUntil([this] { return m_server->pushChannel().connectionCount() == 1; }));
}

// Once bound, a registration serves its shop until it is unregistered. Another shop that signs in
// with its id (as on a shared device) does not take it over, not even while the first shop has no
// live session: the first shop's notices go on reaching it, the other's never do, and a replay from
// the start holds the first shop's alone.
void TestPushChannel::aRegistrationServesOneShop()
{
    Listener first;
    QVERIFY(first.open(m_server->port(), m_kit));
    m_shop->sim(QStringLiteral("message"), {{"title", "before"}, {"content", "c"}});
    QVERIFY(waitUntil([&first] { return first.texts.size() == 1; }));
    m_shop->sim(QStringLiteral("expire_session"), {{"shop_id", 1001}});

    SandboxClient other(m_server->port());
    const ServiceReply login = other.call(QStringLiteral("shop.login"), {{"shop_phone", "13900139000"},
                                                                         {"password", DemoPassword},
                                                                         {"push_token", m_kit.id},
                                                                         {"servicer_type", "1"}});
    QCOMPARE(login.errcode(), 10000);
    other.setIds({{"shop_id", login.data()["shop_id"]}, {"shop_session", login.data()["shop_session"]}});
    QCOMPARE(other.callAs(QStringLiteral("shop.upload_push_token"), {{"push_token", m_kit.id}}).errcode(),
             40003);
    QCOMPARE(m_server->service().pushRegistrationOf(1002), QString());
    QCOMPARE(m_server->service().pushRegistrationOf(1001), m_kit.id);

    m_shop->sim(QStringLiteral("message"), {{"shop_id", 1002}, {"title", "other shop"}, {"content", "c"}});
    m_shop->sim(QStringLiteral("message"), {{"title", "after"}, {"content", "c"}});
    QVERIFY(waitUntil([&first] { return first.texts.size() == 2; }));
    QVERIFY(first.notices().at(1).contains(u"after"));

    Listener replay;
    QVERIFY(replay.open(m_server->port(), m_kit, QStringLiteral("&after=0")));
    QVERIFY(waitUntil([&replay] { return replay.texts.size() == 2; }));
    QTest::qWait(100);
    QCOMPARE(replay.texts.size(), 2);
    QVERIFY(replay.notices().at(0).contains(u"before"));
    QVERIFY(replay.notices().at(1).contains(u"after"));

    // Unregistered, the id is gone for good; a new registration binds the other shop.
    const QByteArray drop =
        QStringLiteral(R"({"registration_id":"%1","secret":"%2"})").arg(m_kit.id, m_kit.secret).toUtf8();
    QCOMPARE(m_shop->post(QStringLiteral("/push/unregister"), drop).status, 200);
    const Registration fresh = registerKit();
    QCOMPARE(other.callAs(QStringLiteral("shop.upload_push_token"), {{"push_token", fresh.id}}).errcode(),
             10000);
    QCOMPARE(m_server->service().pushRegistrationOf(1002), fresh.id);
}

// A kit that unregisters is forgotten with its shop; its secret no longer opens the channel.
void TestPushChannel::unregisteredKitsHearNothing()
{
    Listener listener;
    QVERIFY(listener.open(m_server->port(), m_kit));
    const QByteArray wrong = QStringLiteral(R"({"registration_id":"%1","secret":"x"})").arg(m_kit.id).toUtf8();
    QCOMPARE(m_shop->post(QStringLiteral("/push/unregister"), wrong).status, 403);
    const QByteArray right =
        QStringLiteral(R"({"registration_id":"%1","secret":"%2"})").arg(m_kit.id, m_kit.secret).toUtf8();
    QCOMPARE(m_shop->post(QStringLiteral("/push/unregister"), right).status, 200);
    QVERIFY(waitUntil([&listener] { return listener.socket.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(m_server->service().pushRegistrationOf(1001), QString());

    Listener again;
    again.start(m_server->port(), m_kit);
    QVERIFY(waitUntil([&again] { return again.socket.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(int(again.socket.closeCode()), SandboxPushChannel::CloseUnauthorized);
}

// A registration that no shop bound is forgotten after a while, on disk and with its sockets; a
// bound one stays, used or not.
void TestPushChannel::unusedRegistrationsExpire()
{
    const Registration unused = registerKit();
    Listener waiting;
    QVERIFY(waiting.open(m_server->port(), unused));
    const auto registrations = [this] {
        return m_server->service()
            .db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM push_registrations"))
            .toInt();
    };
    QCOMPARE(registrations(), 2);

    const qint64 lifetime = m_server->service().options().pushUnusedRegistrationSeconds;
    clockShift += lifetime - 60;
    QVERIFY(!registerKit().id.isEmpty());
    QCOMPARE(registrations(), 3);
    clockShift += 61;
    const Registration late = registerKit();
    QCOMPARE(registrations(), 3);
    QVERIFY(waitUntil([&waiting] { return waiting.socket.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(int(waiting.socket.closeCode()), SandboxPushChannel::CloseUnauthorized);
    QCOMPARE(m_server->service().pushRegistrationOf(1001), m_kit.id);
    clockShift = 0; // for the signed requests
    QCOMPARE(m_shop->callAs(QStringLiteral("shop.upload_push_token"), {{"push_token", unused.id}}).errcode(),
             40003);
    bind(late);
}

void TestPushChannel::plainRequestsAndOtherPaths()
{
    QCOMPARE(m_shop->get(QStringLiteral("/push")).status, 400);
    QCOMPARE(m_shop->post(QStringLiteral("/push/register"), R"({"app_key":"not the key"})").status, 403);
    QCOMPARE(m_shop->post(QStringLiteral("/push/register"), "{").status, 403);
    // A WebSocket without an id is closed.
    QWebSocket socket;
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/push").arg(m_server->port())));
    QVERIFY(waitUntil([&socket] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(m_server->pushChannel().connectionCount(), 0);
}

void TestPushChannel::clientFramesCloseTheSocket_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text message") << clientFrame(0x81, "hello");
    QTest::newRow("binary message") << clientFrame(0x82, "hello");
    QTest::newRow("a message that never ends") << clientFrame(0x81, QByteArray(1000, 'x'), true, 300'000'000);
    QTest::newRow("a fragment over the cap")
        << clientFrame(0x01, QByteArray(SandboxPushChannel::MaxIncomingBytes + 1, 'x'));
    QByteArray pieces = clientFrame(0x01, QByteArray(1000, 'x'));
    for (int i = 0; i < 8; ++i)
        pieces += clientFrame(0x00, QByteArray(1000, 'x'));
    QTest::newRow("a message in pieces that never ends") << pieces;
}

// The channel only speaks to the client: a data frame, or one over the cap, ends the socket.
void TestPushChannel::clientFramesCloseTheSocket()
{
    QFETCH(QByteArray, bytes);
    RawSocket raw;
    QVERIFY(raw.open(m_server->port(), m_kit));
    QVERIFY(waitUntil([this] { return m_server->pushChannel().connectionCount() == 1; }));
    raw.tcp.write(bytes);
    QVERIFY(waitUntil([this] { return m_server->pushChannel().connectionCount() == 0; }));
    QVERIFY(waitUntil([&raw] { return raw.closed(); }));
}

void TestPushChannel::framesWithTheOpeningRequest_data()
{
    QTest::addColumn<QByteArray>("before"); // plain requests ahead of the opening request
    QTest::addColumn<QByteArray>("early");  // frames after it, all in one write
    QTest::addColumn<int>("answers");       // HTTP answers expected (to the plain requests)

    const QByteArray registerRequest = "POST /push/register HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2"
                                       "\r\n\r\n{}";
    QTest::newRow("a ping") << QByteArray() << clientFrame(0x89, "hi") << 0;
    QTest::newRow("a close") << QByteArray() << clientFrame(0x88, QByteArray("\x03\xe8", 2)) << 0;
    QTest::newRow("a message") << QByteArray() << clientFrame(0x81, "hello") << 0;
    QTest::newRow("an unmasked ping") << QByteArray() << clientFrame(0x89, "hi", false) << 0;
    QTest::newRow("a frame longer than a request head")
        << QByteArray() << clientFrame(0x89, "hi") + clientFrame(0x82, QByteArray(20 * 1024, 'x')) << 0;
    QTest::newRow("a message that never ends")
        << QByteArray() << clientFrame(0x81, QByteArray(1000, 'x'), true, 300'000'000) << 0;
    QTest::newRow("after two plain requests")
        << registerRequest + registerRequest << clientFrame(0x89, "hi") << 2;
}

// A client must wait for the 101 before it sends frames. One that sends them with its opening request
// gets its earlier plain requests answered and then the connection closed: no 101, no other HTTP
// answer, no frame.
void TestPushChannel::framesWithTheOpeningRequest()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, early);
    QFETCH(int, answers);
    QTcpSocket tcp;
    tcp.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(tcp.waitForConnected(5000));
    tcp.write(before + openingRequest(m_kit) + early);
    QByteArray received;
    QVERIFY(waitUntil([&] {
        received += tcp.readAll();
        return tcp.state() == QAbstractSocket::UnconnectedState || received.contains("HTTP/1.1 101");
    }));
    received += tcp.readAll();
    QVERIFY2(!received.contains("HTTP/1.1 101"), received.toHex().constData());
    // The answers to the plain requests (a kit without the push key is refused), in turn, and nothing
    // after them.
    for (int i = 0; i < answers; ++i) {
        QVERIFY2(received.startsWith("HTTP/1.1 403"), received.constData());
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        const qsizetype lengthAt = received.toLower().indexOf("content-length:");
        QVERIFY(headEnd > 0 && lengthAt > 0 && lengthAt < headEnd);
        const qint64 length = received.mid(lengthAt + 15, received.indexOf('\r', lengthAt) - lengthAt - 15)
                                  .trimmed()
                                  .toLongLong();
        QVERIFY(jsonObject(received.mid(headEnd + 4, length)).contains(QStringLiteral("error")));
        received.remove(0, headEnd + 4 + length);
    }
    QVERIFY2(received.isEmpty(), received.toHex().constData());
    QCOMPARE(m_server->pushChannel().connectionCount(), 0);

    // A kit that waits for the 101 is let in as ever, and its frames are answered unmasked.
    RawSocket raw;
    QVERIFY(raw.open(m_server->port(), m_kit));
    raw.received.clear();
    raw.tcp.write(clientFrame(0x89, "hi"));
    QVERIFY(waitUntil([&raw] { return raw.received.size() >= 4; }));
    QCOMPARE(raw.received, QByteArray("\x8a\x02hi"));
}

void TestPushChannel::aPingIsAnswered_data()
{
    QTest::addColumn<bool>("masked");
    QTest::newRow("masked") << true;
    // The client always masks; Qt takes unmasked client frames as well, and so does the channel.
    QTest::newRow("unmasked") << false;
}

// A ping gets its pong, and the socket stays open for the shop's notices.
void TestPushChannel::aPingIsAnswered()
{
    QFETCH(bool, masked);
    RawSocket raw;
    QVERIFY(raw.open(m_server->port(), m_kit));
    QVERIFY(waitUntil([this] { return m_server->pushChannel().connectionCount() == 1; }));
    raw.tcp.write(clientFrame(0x89, "hi", masked) + clientFrame(0x8a, "unasked", masked));
    QVERIFY(waitUntil([&raw] { return raw.received.contains("\x8a\x02hi"); }));
    m_shop->sim(QStringLiteral("message"), {{"title", "after the ping"}, {"content", "c"}});
    QVERIFY(waitUntil([&raw] { return raw.received.contains("after the ping"); }));
    QVERIFY(!raw.closed());
    QCOMPARE(m_server->pushChannel().connectionCount(), 1);
}

// A client that never reads gets its socket closed once its queue is full, instead of the sandbox
// keeping all that was sent to it.
void TestPushChannel::aReaderThatDoesNotReadIsClosed()
{
    RawSocket raw;
    QVERIFY(raw.open(m_server->port(), m_kit, 4096));
    QVERIFY(waitUntil([this] { return m_server->pushChannel().connectionCount() == 1; }));
    const QString text(16 * 1024, u'x');
    int sends = 0;
    while (m_server->pushChannel().connectionCount() == 1 && sends < 4000) {
        m_server->pushChannel().sendText(1001, text);
        ++sends;
        if (sends % 50 == 0)
            QCoreApplication::processEvents();
    }
    QCOMPARE(m_server->pushChannel().connectionCount(), 0);
    QVERIFY(sends < 4000);
}

// A client that pings without pause and never reads the answers: the pongs it leaves unread close its
// socket once they pass the cap, and the sandbox's memory stays flat meanwhile.
void TestPushChannel::aPingFloodThatIsNeverReadIsClosed()
{
    RawSocket raw;
    QVERIFY(raw.open(m_server->port(), m_kit, 4096));
    QVERIFY(waitUntil([this] { return m_server->pushChannel().connectionCount() == 1; }));
    QByteArray pings;
    while (pings.size() < 64 * 1024)
        pings += clientFrame(0x89, QByteArray(125, 'p'));
    constexpr qint64 FloodBytes = 16 * 1024 * 1024;
    qint64 flooded = 0;
    HeapPeak heap;
    while (m_server->pushChannel().connectionCount() == 1 && flooded < FloodBytes) {
        // This end holds one batch of pings at a time: what the heap gains is the sandbox's.
        if (raw.tcp.bytesToWrite() < pings.size()) {
            raw.tcp.write(pings);
            flooded += pings.size();
        }
        QCoreApplication::processEvents();
    }
    QCOMPARE(m_server->pushChannel().connectionCount(), 0);
    QVERIFY2(heap.peakBytes() < 1024 * 1024, QByteArray::number(heap.peakBytes()).constData());
}

// Sockets of one registration are bounded: a kit opening another supersedes its oldest.
void TestPushChannel::socketsPerRegistrationAreBounded()
{
    std::vector<std::unique_ptr<Listener>> listeners;
    for (int i = 0; i <= SandboxPushChannel::MaxSocketsPerRegistration; ++i) {
        listeners.push_back(std::make_unique<Listener>());
        QVERIFY(listeners.back()->open(m_server->port(), m_kit));
        QVERIFY(waitUntil([this, i] {
            return m_server->pushChannel().connectionCount() ==
                   std::min(i + 1, SandboxPushChannel::MaxSocketsPerRegistration);
        }));
    }
    QVERIFY(waitUntil([&listeners] {
        return listeners.front()->socket.state() == QAbstractSocket::UnconnectedState;
    }));
    QCOMPARE(listeners.back()->socket.state(), QAbstractSocket::ConnectedState);
}

// Whoever holds the push key can open sockets for registrations of its own, answering the pings,
// as many as the channel takes: they keep to a share of it, and a signed-in shop's socket is still
// let in and hears its notices.
void TestPushChannel::unboundSocketsLeaveRoomForSignedInShops()
{
    const int cap = m_server->service().options().pushSockets;
    std::vector<std::unique_ptr<Listener>> crowd;
    for (int r = 0; r < cap / SandboxPushChannel::MaxSocketsPerRegistration + 1; ++r) {
        const Registration registration = registerKit();
        for (int i = 0; i < SandboxPushChannel::MaxSocketsPerRegistration; ++i) {
            crowd.push_back(std::make_unique<Listener>());
            crowd.back()->start(m_server->port(), registration);
        }
    }
    const auto settled = [&crowd] {
        for (const std::unique_ptr<Listener> &l : crowd)
            if (l->socket.state() != QAbstractSocket::ConnectedState &&
                l->socket.state() != QAbstractSocket::UnconnectedState)
                return false;
        return true;
    };
    QVERIFY(waitUntil(settled, 20000));
    QTest::qWait(100);
    int refused = 0;
    for (const std::unique_ptr<Listener> &l : crowd)
        refused += l->socket.state() == QAbstractSocket::UnconnectedState ? 1 : 0;
    QCOMPARE(int(crowd.size()) - refused, m_server->service().options().pushUnboundSockets);

    Listener shop;
    QVERIFY(shop.open(m_server->port(), m_kit));
    m_shop->sim(QStringLiteral("message"), {{"title", "still heard"}, {"content", "c"}});
    QVERIFY(waitUntil([&shop] { return shop.texts.size() == 1; }));
    QCOMPARE(shop.socket.state(), QAbstractSocket::ConnectedState);
}

void TestPushChannel::theOldestUnboundSocketMakesWay_data()
{
    QTest::addColumn<bool>("rebound");
    QTest::newRow("the shop's sessions ended") << false;
    QTest::newRow("the shop bound another registration") << true;
}

// Sockets let in while their registration served a signed-in shop count as unbound once its
// sessions end or the shop binds another registration: with the channel full, the oldest of them
// make way for a signed-in shop's sockets, also for a shop that holds one already.
void TestPushChannel::theOldestUnboundSocketMakesWay()
{
    QFETCH(bool, rebound);
    SandboxOptions options = testOptions();
    options.pushSockets = SandboxPushChannel::MaxSocketsPerRegistration;
    options.pushUnboundSockets = 1;
    SandboxServer server(options);
    QVERIFY(server.start(0) != 0);
    SandboxClient first(server.port());
    QVERIFY(first.signIn(SandboxService::DemoPhone));
    const Registration firstKit = ::registerKit(first);
    QVERIFY(bindKit(first, firstKit));
    std::vector<std::unique_ptr<Listener>> full;
    for (int i = 0; i < options.pushSockets; ++i) {
        full.push_back(std::make_unique<Listener>());
        QVERIFY(full.back()->open(server.port(), firstKit));
    }
    QVERIFY(waitUntil(
        [&server, &options] { return server.pushChannel().connectionCount() == options.pushSockets; }));
    if (rebound)
        QVERIFY(bindKit(first, ::registerKit(first)));
    else
        first.sim(QStringLiteral("expire_session"), {{"shop_id", 1001}});

    // Unbound now: nothing more of theirs is let in.
    Listener stranger;
    stranger.start(server.port(), ::registerKit(first));
    QVERIFY(waitUntil([&stranger] { return stranger.socket.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(server.pushChannel().connectionCount(), options.pushSockets);

    SandboxClient second(server.port());
    QVERIFY(second.signIn(QStringLiteral("13900139000")));
    const Registration secondKit = ::registerKit(second);
    QVERIFY(bindKit(second, secondKit));
    Listener shop;
    QVERIFY(shop.open(server.port(), secondKit));
    QVERIFY(waitUntil([&full] { return full.at(0)->socket.state() == QAbstractSocket::UnconnectedState; }));
    Listener again;
    QVERIFY(again.open(server.port(), secondKit));
    QVERIFY(waitUntil([&full] { return full.at(1)->socket.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(full.back()->socket.state(), QAbstractSocket::ConnectedState);
    first.sim(QStringLiteral("message"), {{"shop_id", 1002}, {"title", "heard"}, {"content", "c"}});
    QVERIFY(waitUntil([&shop, &again] { return shop.texts.size() == 1 && again.texts.size() == 1; }));
}

// A channel full of signed-in shops' sockets is shared: a signed-in shop that holds none takes the
// place of the oldest socket of a shop that holds more than one, and only once every shop holds one
// is a shop turned away (1013). Shutting shops out takes as many accounts as the channel has sockets.
void TestPushChannel::aFullChannelIsSharedAmongShops()
{
    SandboxOptions options = testOptions();
    options.pushSockets = 3;
    options.pushUnboundSockets = 1;
    SandboxServer server(options);
    QVERIFY(server.start(0) != 0);
    // Two shops besides the demo data's.
    const QString hash = server.service().hashPassword(DemoPassword);
    for (const qint64 id : {1003, 1004})
        server.service().db().query(
            QStringLiteral(
                "INSERT INTO shops (id, phone, password_hash, shop_name, created) VALUES (?, ?, ?, ?, 0)"),
            {id, QStringLiteral("1370000%1").arg(id), hash, QStringLiteral("shop %1").arg(id)});
    std::vector<std::unique_ptr<SandboxClient>> clients;
    std::vector<Registration> kits;
    for (const QString &phone : {SandboxService::DemoPhone, SandboxService::SecondDemoPhone,
                                 QStringLiteral("13700001003"), QStringLiteral("13700001004")}) {
        clients.push_back(std::make_unique<SandboxClient>(server.port()));
        QVERIFY(clients.back()->signIn(phone));
        kits.push_back(::registerKit(*clients.back()));
        QVERIFY(bindKit(*clients.back(), kits.back()));
    }
    std::vector<std::unique_ptr<Listener>> sockets;
    const auto open = [&](int shop) {
        sockets.push_back(std::make_unique<Listener>());
        sockets.back()->start(server.port(), kits.at(shop));
        return sockets.back().get();
    };
    const auto connected = [](const Listener *socket) {
        return waitUntil([socket] { return socket->socket.state() == QAbstractSocket::ConnectedState; });
    };
    // (Qt's WebSocket takes the close code 1013 for a protocol error; the state tells enough.)
    const auto refused = [](const Listener *socket) {
        return waitUntil([socket] { return socket->socket.state() == QAbstractSocket::UnconnectedState; });
    };

    Listener *oldest = open(0);
    QVERIFY(connected(oldest));
    Listener *newer = open(0);
    QVERIFY(connected(newer));
    QVERIFY(connected(open(1)));
    QVERIFY(waitUntil([&server] { return server.pushChannel().connectionCount() == 3; }));

    // The third shop holds none: the first shop's oldest socket makes way.
    Listener *third = open(2);
    QVERIFY(refused(oldest));
    QVERIFY(connected(third));
    QCOMPARE(newer->socket.state(), QAbstractSocket::ConnectedState);

    // Every shop holds one now: neither one of them nor a fourth shop gets another.
    QVERIFY(refused(open(2)));
    QVERIFY(refused(open(0)));
    QVERIFY(refused(open(3)));
    QCOMPARE(server.pushChannel().connectionCount(), 3);
    clients.front()->sim(QStringLiteral("message"),
                         {{"shop_id", 1003}, {"title", "heard"}, {"content", "c"}});
    QVERIFY(waitUntil([third] { return third->texts.size() == 1; }));
}

// The idle time-out of the HTTP connections leaves open push sockets alone.
void TestPushChannel::openSocketsOutliveTheIdleTimeOut()
{
    Listener listener;
    QVERIFY(listener.open(m_server->port(), m_kit));
    QTest::qWait(IdleMs * 3);
    QCOMPARE(listener.socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(m_server->pushChannel().connectionCount(), 1);
    m_shop->sim(QStringLiteral("message"), {{"title", "still here"}, {"content", "c"}});
    QVERIFY(waitUntil([&listener] { return listener.texts.size() == 1; }));
}

// Pings keep the sockets in check: one that answers stays, one that never answers is closed.
void TestPushChannel::silentPeersArePingedAndClosed()
{
    Listener answering;
    QVERIFY(answering.open(m_server->port(), m_kit));
    RawSocket silent;
    QVERIFY(silent.open(m_server->port(), m_kit));
    QVERIFY(waitUntil([this] { return m_server->pushChannel().connectionCount() == 2; }));
    m_server->pushChannel().setPingInterval(100);
    QVERIFY(waitUntil([&silent] { return silent.received.contains("\x89\x00"); })); // a ping came
    QVERIFY(waitUntil([&silent] { return silent.closed(); }));
    QCOMPARE(answering.socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(m_server->pushChannel().connectionCount(), 1);
}

// A notice sent while the kit has no socket open reaches its next socket; a socket that names the
// last notice it got gets only the later ones.
void TestPushChannel::aMissedNoticeComesWithTheNextSocket()
{
    auto first = std::make_unique<Listener>();
    QVERIFY(first->open(m_server->port(), m_kit));
    m_shop->sim(QStringLiteral("message"), {{"title", "seen"}, {"content", "c"}});
    QVERIFY(waitUntil([&first] { return first->texts.size() == 1; }));
    const QString seen = first->lastSeq();
    QVERIFY(!seen.isEmpty());
    first.reset();
    QVERIFY(waitUntil([this] { return m_server->pushChannel().connectionCount() == 0; }));

    m_shop->sim(QStringLiteral("advance_order"), {{"order_id", waitingOrder()}});
    m_shop->sim(QStringLiteral("message"), {{"title", "in the gap"}, {"content", "c"}});

    Listener next;
    QVERIFY(next.open(m_server->port(), m_kit));
    QVERIFY(waitUntil([&next] { return next.texts.size() == 2; }));
    QVERIFY(next.notices().at(0).contains(u"shop_confirm_order"));
    QVERIFY(next.notices().at(1).contains(u"in the gap"));

    // Told what it saw, a socket gets what came after; untold, nothing already delivered again.
    Listener after;
    QVERIFY(after.open(m_server->port(), m_kit, QStringLiteral("&after=%1").arg(seen)));
    QVERIFY(waitUntil([&after] { return after.texts.size() == 2; }));
    Listener untold;
    QVERIFY(untold.open(m_server->port(), m_kit));
    QTest::qWait(100);
    QVERIFY(untold.texts.isEmpty());
}

// The sandbox started again on the same database numbers its notices on from the earlier process's
// last: a kit that reopens its socket with the number it heard last gets the notices made since.
void TestPushChannel::noticeNumbersGrowAcrossARestart()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SandboxOptions options = testOptions();
    options.databasePath = folder.filePath(QStringLiteral("sandbox.db"));
    auto server = std::make_unique<SandboxServer>(options);
    QVERIFY(server->start(0) != 0);
    SandboxClient shop(server->port());
    QVERIFY(shop.signIn(SandboxService::DemoPhone));
    const Registration kit = ::registerKit(shop);
    QVERIFY(bindKit(shop, kit));
    QString heard;
    {
        Listener before;
        QVERIFY(before.open(server->port(), kit));
        shop.sim(QStringLiteral("message"), {{"title", "before the restart"}, {"content", "c"}});
        QVERIFY(waitUntil([&before] { return before.texts.size() == 1; }));
        heard = before.lastSeq();
    }
    server.reset();

    server = std::make_unique<SandboxServer>(options);
    QVERIFY(server->start(0) != 0);
    SandboxClient again(server->port());
    again.setIds(shop.ids()); // the session lives on in the database
    again.sim(QStringLiteral("message"), {{"title", "after the restart"}, {"content", "c"}});
    Listener after;
    QVERIFY(after.open(server->port(), kit, QStringLiteral("&after=%1").arg(heard)));
    QVERIFY2(waitUntil([&after] { return after.texts.size() == 1; }), qPrintable(heard));
    QVERIFY(after.notices().constFirst().contains(u"after the restart"));
    QVERIFY(after.lastSeq().toULongLong() > heard.toULongLong());
}

QTEST_MAIN(TestPushChannel)
#include "tst_pushchannel.moc"
