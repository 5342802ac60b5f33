#include "fixtureserver.h"
#include "pushkit.h"
#include "qvjsonutility.h"
#include "secretstore.h"
#include "waituntil.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

const QByteArray IssuedSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The push side's answer to a registration.
FixtureServer::Reply issued(const QString &id)
{
    return FixtureServer::Reply(200, QStringLiteral(R"({"registration_id":"%1","secret":"%2"})")
                                         .arg(id, QString::fromLatin1(IssuedSecret))
                                         .toUtf8());
}

QUrl channelOf(const FixtureServer &server)
{
    QUrl url = server.url(QStringLiteral("/push"));
    url.setScheme(QStringLiteral("ws"));
    return url;
}

// A kit set up and registered with the push side; the registration id it got.
std::optional<QString> registered(DesktopPushKit &kit)
{
    QSignalSpy tokens(&kit, &PushKit::deviceTokenReceived);
    kit.registerForRemoteNotifications(7);
    kit.setup({}, "pushkey", "sandbox", false);
    if (!waitUntil([&] { return tokens.size() == 1; }))
        return std::nullopt;
    kit.registerDeviceToken(tokens.at(0).at(0).toByteArray());
    return kit.registrationId();
}

// A push side whose channel completes the opening handshake and drops the connection when told.
class HandshakingServer : public QObject
{
public:
    HandshakingServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *peer = m_server.nextPendingConnection();
            m_peer = peer;
            connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
                const QByteArray request = peer->readAll();
                if (request.startsWith("GET "))
                    m_targets << request.mid(4, request.indexOf(' ', 4) - 4);
                QByteArray key;
                for (const QByteArray &line : request.split('\n'))
                    if (line.toLower().startsWith("sec-websocket-key:"))
                        key = line.mid(18).trimmed();
                if (key.isEmpty())
                    return;
                peer->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: " +
                            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                     QCryptographicHash::Sha1)
                                .toBase64() +
                            "\r\n\r\n");
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/push").arg(m_server.serverPort())); }
    void drop()
    {
        if (m_peer)
            m_peer->abort();
    }
    // A short unmasked text frame.
    void sendText(const QByteArray &text)
    {
        m_peer->write(QByteArray(1, char(0x81)) + char(text.size()) + text);
    }
    // The targets of the opening requests so far.
    QList<QByteArray> targets() const { return m_targets; }

private:
    QList<QByteArray> m_targets;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
};

} // namespace

class TestPushKit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        SecretStore::setCurrent(&m_secrets);
    }
    void init() { m_secrets.remove(QStringLiteral("push_registration")); }

    // The launch registers, then sets the kit up; the token follows later on the main loop, once.
    void tokenAfterRegistrationAndSetup()
    {
        DesktopPushKit kit;
        QSignalSpy tokens(&kit, &PushKit::deviceTokenReceived);
        kit.registerForRemoteNotifications(PushKit::Badge | PushKit::Sound | PushKit::Alert);
        QCoreApplication::processEvents();
        QCOMPARE(tokens.size(), 0); // not set up yet
        kit.setup({}, "pushkey", "sandbox", false);
        QCOMPARE(tokens.size(), 0); // never inside the launch step
        QVERIFY(waitUntil([&] { return tokens.size() == 1; }));
        kit.setup({}, "pushkey", "sandbox", false);
        kit.registerForRemoteNotifications(7);
        QCoreApplication::processEvents();
        QCOMPARE(tokens.size(), 1);

        const QByteArray token = tokens.at(0).at(0).toByteArray();
        QCOMPARE(token.size(), 32);
        QCOMPARE(token, kit.deviceToken());
        DesktopPushKit other;
        QCOMPARE(other.deviceToken(), token); // the same install keeps its token
    }

    // The push side issues the registration: its id is the kit's, its secret goes to the credential
    // store and opens the channel, and the next run keeps both.
    void registrationFromThePushSide()
    {
        FixtureServer server;
        server.setDefaultReply(issued(QStringLiteral("r-1")));
        {
            DesktopPushKit kit;
            kit.setChannelUrl(channelOf(server));
            QCOMPARE(registered(kit), std::optional<QString>(QStringLiteral("r-1")));
            const FixtureServer::ReceivedRequest registration = server.received().at(0);
            QCOMPARE(registration.path, QByteArray("/push/register"));
            QCOMPARE(registration.json.value(QStringLiteral("app_key")).toString(), QStringLiteral("pushkey"));
            // The channel presents the secret in its opening request, never in the address.
            QVERIFY(server.waitForRequests(2));
            const FixtureServer::ReceivedRequest channel = server.received().at(1);
            QCOMPARE(channel.path, QByteArray("/push?registration_id=r-1"));
            QCOMPARE(channel.header("Authorization"), "Bearer " + IssuedSecret);
            QVERIFY(m_secrets.value(QStringLiteral("push_registration"))->contains(QString::fromLatin1(IssuedSecret)));
        }
        server.clearReceived();
        DesktopPushKit again;
        again.setChannelUrl(channelOf(server));
        QCOMPARE(registered(again), std::optional<QString>(QStringLiteral("r-1")));
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(server.received().at(0).path, QByteArray("/push?registration_id=r-1"));
    }

    // A push side that refuses the registration gives no id, and is asked again later.
    void refusedRegistration()
    {
        FixtureServer server;
        server.setDefaultReply(FixtureServer::Reply(403, "{}"));
        DesktopPushKit kit;
        kit.setChannelUrl(channelOf(server));
        QSignalSpy failures(&kit, &PushKit::registrationFailed);
        QSignalSpy tokens(&kit, &PushKit::deviceTokenReceived);
        kit.registerForRemoteNotifications(7);
        kit.setup({}, "pushkey", "sandbox", false);
        QVERIFY(waitUntil([&] { return failures.size() == 1; }));
        QCOMPARE(tokens.size(), 0);
        QCOMPARE(kit.registrationId(), std::nullopt);
        QVERIFY(kit.plannedRetryMs().has_value());
        QVERIFY(!m_secrets.value(QStringLiteral("push_registration")).has_value());
    }

    // Unregistering tells the push side, forgets the registration and stops the channel; the next
    // registration is a new one.
    void unregisterForgetsTheRegistration()
    {
        FixtureServer server;
        server.setDefaultReply(issued(QStringLiteral("r-1")));
        DesktopPushKit kit;
        kit.setChannelUrl(channelOf(server));
        QVERIFY(registered(kit).has_value());
        QVERIFY(server.waitForRequests(2));
        server.clearReceived();
        kit.unregisterForRemoteNotifications();
        QCOMPARE(kit.registrationId(), std::nullopt);
        QVERIFY(!m_secrets.value(QStringLiteral("push_registration")).has_value());
        QVERIFY(server.waitForRequests(1));
        const FixtureServer::ReceivedRequest gone = server.received().at(0);
        QCOMPARE(gone.path, QByteArray("/push/unregister"));
        QCOMPARE(gone.json.value(QStringLiteral("registration_id")).toString(), QStringLiteral("r-1"));
        QCOMPARE(gone.json.value(QStringLiteral("secret")).toString(), QString::fromLatin1(IssuedSecret));
        QCOMPARE(kit.plannedRetryMs(), std::nullopt);
        QTest::qWait(50);
        QCOMPARE(server.receivedCount(), 1);

        server.setDefaultReply(issued(QStringLiteral("r-2")));
        QCOMPARE(registered(kit), std::optional<QString>(QStringLiteral("r-2")));
    }

    // The wait before the channel is opened again doubles with each failure up to a minute, drawn
    // between its half and its whole; a connection that lasted starts it over.
    void reconnectBacksOff()
    {
        FixtureServer refusing; // answers the opening request without switching protocols
        refusing.setDefaultReply(issued(QStringLiteral("r-1")));
        DesktopPushKit kit;
        qint64 now = 1'000'000;
        kit.setClock([&now] { return now; });
        kit.setRandom([] { return 0.5; });
        kit.setChannelUrl(channelOf(refusing));
        QVERIFY(registered(kit).has_value());
        QList<int> waits;
        for (int i = 0; i < 8; ++i) {
            QVERIFY(waitUntil([&] { return kit.plannedRetryMs().has_value(); }));
            waits << *kit.plannedRetryMs();
            kit.setChannelUrl(channelOf(refusing)); // the planned attempt, now
        }
        QCOMPARE(waits, QList<int>({750, 1500, 3000, 6000, 12000, 24000, 45000, 45000}));

        kit.setRandom([] { return 0.0; });
        HandshakingServer lasting;
        kit.setChannelUrl(lasting.url());
        QVERIFY(waitUntil([&] { return kit.channelConnected(); }));
        now += 2000; // a short connection does not count
        lasting.drop();
        QVERIFY(waitUntil([&] { return kit.plannedRetryMs().has_value(); }));
        QCOMPARE(*kit.plannedRetryMs(), 30000);
        kit.setChannelUrl(lasting.url());
        QVERIFY(waitUntil([&] { return kit.channelConnected(); }));
        now += DesktopPushKit::StableMs;
        lasting.drop();
        QVERIFY(waitUntil([&] { return kit.plannedRetryMs().has_value(); }));
        QCOMPARE(*kit.plannedRetryMs(), DesktopPushKit::ReconnectMs / 2);
    }

    // The channel numbers its notices: the number is not handed on, and a reopened channel asks for
    // the notices after the last one the kit got.
    void reopenedChannelAsksForWhatItMissed()
    {
        FixtureServer pushSide;
        pushSide.setDefaultReply(issued(QStringLiteral("r-1")));
        DesktopPushKit kit;
        kit.setChannelUrl(channelOf(pushSide));
        QVERIFY(registered(kit).has_value());
        HandshakingServer channel;
        kit.setChannelUrl(channel.url());
        QVERIFY(waitUntil([&] { return kit.channelConnected(); }));
        QCOMPARE(channel.targets(), QList<QByteArray>({"/push?registration_id=r-1"}));
        QSignalSpy messages(&kit, &PushKit::inAppMessage);
        channel.sendText(R"({"content":"{}","seq":7})");
        QVERIFY(waitUntil([&] { return messages.size() == 1; }));
        QCOMPARE(messages.at(0).at(0).toMap(), QVariantMap({{"content", "{}"}}));
        channel.drop();
        QVERIFY(waitUntil([&] { return kit.plannedRetryMs().has_value(); }));
        kit.setChannelUrl(channel.url());
        QVERIFY(waitUntil([&] { return channel.targets().size() == 2; }));
        QCOMPARE(channel.targets().at(1), QByteArray("/push?registration_id=r-1&after=7"));
    }

    // Without an application key the kit never gets a registration id.
    void noIdWithoutAppKey()
    {
        DesktopPushKit kit;
        QSignalSpy tokens(&kit, &PushKit::deviceTokenReceived);
        kit.registerForRemoteNotifications(7);
        kit.setup({}, QString(), "sandbox", false);
        QVERIFY(waitUntil([&] { return tokens.size() == 1; }));
        kit.registerDeviceToken(tokens.at(0).at(0).toByteArray());
        QCOMPARE(kit.registrationId(), std::nullopt);
    }

    void deliverNotice_data()
    {
        QTest::addColumn<QVariantMap>("notice");
        QTest::addColumn<int>("inApp");
        QTest::addColumn<int>("remote");

        const QString text = QStringLiteral(R"({"action":"message","app":"shop","platform":"all"})");
        QTest::newRow("in-app message") << QVariantMap{{"content", text}} << 1 << 0;
        QTest::newRow("remote notice")
            << QVariantMap{{"aps", QVariantMap{{"badge", 3}}}, {"push_data", text}} << 0 << 1;
        QTest::newRow("remote notice without data") << QVariantMap{{"aps", QVariantMap{}}} << 0 << 1;
        QTest::newRow("neither") << QVariantMap{{"title", "x"}} << 0 << 0;
        QTest::newRow("empty") << QVariantMap{} << 0 << 0;
    }
    void deliverNotice()
    {
        QFETCH(QVariantMap, notice);
        QFETCH(int, inApp);
        QFETCH(int, remote);
        DesktopPushKit kit;
        QSignalSpy inAppSpy(&kit, &PushKit::inAppMessage);
        QSignalSpy remoteSpy(&kit, &PushKit::remoteNotificationReceived);
        QCOMPARE(kit.deliverNotice(notice), inApp + remote > 0);
        QCOMPARE(inAppSpy.size(), inApp);
        QCOMPARE(remoteSpy.size(), remote);
        if (inApp)
            QCOMPARE(inAppSpy.at(0).at(0).toMap(), notice);
        if (remote) {
            QCOMPARE(remoteSpy.at(0).at(0).toMap(), notice);
            QCOMPARE(remoteSpy.at(0).at(1).toBool(),
                     QGuiApplication::applicationState() == Qt::ApplicationActive);
        }
    }

private:
    MemorySecretStore m_secrets;
};

QTEST_MAIN(TestPushKit)
#include "tst_pushkit.moc"
