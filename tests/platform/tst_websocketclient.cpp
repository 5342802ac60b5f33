// The push channel's WebSocket client against a scripted server on loopback: the opening handshake,
// messages in pieces, ping and close, and the answers a server must not give.

#include "waituntil.h"
#include "websocketclient.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

namespace {

// An unmasked server frame.
QByteArray frame(quint8 first, const QByteArray &payload)
{
    // The first byte is taken whole, so each caller sets the final bit, the reserved bits and the
    // opcode itself. The mask bit in the second byte stays clear and no masking key is written.
    QByteArray out(1, char(first));
    // Lengths up to 125 go in the second byte. Longer ones put 126 there and follow it with a
    // 2-byte big-endian length, or put 127 there with an 8-byte length. For example, 126 bytes of
    // 'p' give 0x89 0x7E 0x00 0x7E, and 70000 bytes take the 8-byte form.
    if (payload.size() < 126) {
        out.append(char(payload.size()));
    } else if (payload.size() < 65536) {
        out.append(char(126));
        QByteArray length(2, Qt::Uninitialized);
        qToBigEndian<quint16>(quint16(payload.size()), length.data());
        out += length;
    } else {
        out.append(char(127));
        QByteArray length(8, Qt::Uninitialized);
        qToBigEndian<quint64>(quint64(payload.size()), length.data());
        out += length;
    }
    return out + payload;
}

// A frame header announcing `length` bytes that never come.
QByteArray bigHeader(quint64 length)
{
    // These are the same first byte frame() gets for a final text frame and the marker for an
    // 8-byte length. No payload follows, so the client can only judge the length from the header.
    QByteArray out("\x81\x7f");
    QByteArray bytes(8, Qt::Uninitialized);
    qToBigEndian<quint64>(length, bytes.data());
    return out + bytes;
}

// The opcode keeps only the low four bits, so the final and reserved bits of a client frame are
// not checked.
struct ClientFrame
{
    quint8 opcode = 0;
    bool masked = false;
    QByteArray payload;
};

// Takes one (short) client frame off the buffer, unmasking it.
std::optional<ClientFrame> takeClientFrame(QByteArray &buffer)
{
    // Nothing is removed until a whole frame is buffered, so callers poll again after more bytes
    // arrive.
    if (buffer.size() < 2)
        return std::nullopt;
    // A length field of 126 or 127 always returns nothing, so only frames of at most 125 payload
    // bytes are ever taken.
    const qsizetype length = quint8(buffer.at(1)) & 0x7F;
    const bool masked = quint8(buffer.at(1)) & 0x80;
    // For example, a masked 2-byte pong needs 2 + 4 + 2 = 8 buffered bytes.
    const qsizetype header = 2 + (masked ? 4 : 0);
    if (length > 125 || buffer.size() < header + length)
        return std::nullopt;
    ClientFrame out{quint8(buffer.at(0) & 0x0F), masked, buffer.mid(header, length)};
    // The masking key is at bytes 2 to 5, and payload byte i is XORed with key byte i % 4. For an
    // unmasked frame the loop never runs.
    for (qsizetype i = 0; masked && i < length; ++i)
        out.payload[i] = char(out.payload.at(i) ^ buffer.at(2 + i % 4));
    // Only this frame is removed, so a frame behind it stays for the next call.
    buffer.remove(0, header + length);
    return out;
}

// One connection at a time: reads the opening request and answers it as told.
class ScriptedServer : public QObject
{
public:
    // Of these answers, only Proper completes the upgrade. The others each leave out or break one
    // part of it.
    enum class Answer
    {
        Proper,
        NotSwitching,
        WrongAccept,
        NoUpgrade,
        Hangs
    };

    // The server listens on loopback at a port the system picks, and url() reads that port back.
    // Each new connection replaces m_peer, and its readyRead drives read().
    explicit ScriptedServer(Answer answer = Answer::Proper) : m_answer(answer)
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_peer = m_server.nextPendingConnection();
            connect(m_peer, &QTcpSocket::readyRead, this, [this] { read(); });
        });
    }

    QUrl url(const QString &path = QStringLiteral("/push?registration_id=abc")) const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    bool handshakeDone() const { return m_handshakeDone; }
    QByteArray request() const { return m_request; }
    // The QPointer turns null once the socket is deleted, so callers test it before calling
    // state().
    QPointer<QTcpSocket> peer() const { return m_peer; }
    void send(const QByteArray &bytes)
    {
        // There must be a peer already. flush() writes what it can at once, so each one-byte send
        // leaves as its own write.
        m_peer->write(bytes);
        m_peer->flush();
    }
    std::optional<ClientFrame> nextFrame() { return takeClientFrame(m_fromClient); }
    // From now on nothing the client sends is read, and the socket takes in as little as it can.
    void stopReading()
    {
        // Dropping all of the socket's connections to this object removes the readyRead handler.
        // The tiny read and receive buffers then let the client's unsent output back up.
        m_peer->disconnect(this);
        m_peer->setReadBufferSize(1);
        m_peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1024);
    }

private:
    void read()
    {
        // After the handshake, bytes gather for nextFrame(). Before it, they gather until the
        // blank line that ends the request headers.
        if (m_handshakeDone) {
            m_fromClient += m_peer->readAll();
            return;
        }
        m_request += m_peer->readAll();
        if (!m_request.contains("\r\n\r\n"))
            return;
        // This is set before any answer, so refusals also route later bytes to m_fromClient.
        m_handshakeDone = true;
        QByteArray key;
        // Header names match case-insensitively, and 18 is the length of "sec-websocket-key:".
        // trimmed() drops the space and the '\r' left by splitting on '\n'. With no such header
        // the key stays empty.
        for (const QByteArray &line : m_request.split('\n'))
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(18).trimmed();
        // The accept value is the base64 SHA-1 of the key joined with the protocol's fixed GUID.
        QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                .toBase64();
        switch (m_answer) {
        case Answer::Proper:
            break;
        case Answer::NotSwitching:
            m_peer->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        case Answer::WrongAccept:
            // Changing the first character keeps the value's length and form.
            accept = QByteArray("x") + accept.mid(1);
            break;
        case Answer::NoUpgrade:
            // This answer carries the status 101, Connection and the right accept value, but no
            // Upgrade header.
            m_peer->write(
                "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept +
                "\r\n\r\n");
            return;
        case Answer::Hangs:
            // This is more bytes than the client's handshake cap, with no blank line, so only that
            // cap ends the wait.
            m_peer->write(QByteArray(WebSocketClient::MaxHandshakeBytes + 10, 'h'));
            return;
        }
        // Connection lists two tokens, so the client has to find Upgrade among them.
        m_peer->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: keep-alive, "
                      "Upgrade\r\nSec-WebSocket-Accept: " +
                      accept + "\r\n\r\n");
    }

    Answer m_answer;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
    QByteArray m_request;
    QByteArray m_fromClient;
    bool m_handshakeDone = false;
};

// A client with its signals recorded, opened on a proper server.
struct OpenedClient
{
    // Members are built in declaration order, so the spies exist before open(). They are destroyed
    // in reverse, the client before the server.
    ScriptedServer server;
    WebSocketClient client;
    QSignalSpy connected{&client, &WebSocketClient::connected};
    QSignalSpy texts{&client, &WebSocketClient::textMessageReceived};
    QSignalSpy disconnected{&client, &WebSocketClient::disconnected};

    bool open()
    {
        client.open(server.url());
        return waitUntil([this] { return connected.size() == 1; }) && client.isOpen();
    }
};

} // namespace

class TestWebSocketClient : public QObject
{
    Q_OBJECT

private slots:
    // Messages arrive whole, however the frames and bytes are cut; pings are answered with a masked
    // pong; the server's close is answered and ends the connection.
    void openReceiveAndClose()
    {
        OpenedClient opened;
        QVERIFY(opened.open());
        // These are references to the five members, in declaration order.
        auto &[server, client, connected, texts, disconnected] = opened;
        QVERIFY(server.request().startsWith("GET /push?registration_id=abc HTTP/1.1\r\n"));
        QVERIFY(server.request().contains("Sec-WebSocket-Version: 13\r\n"));

        // One message in three frames (a ping between them), the bytes handed over one at a time.
        const QString chinese = QStringLiteral("订单已送达");
        // A text start (0x01), a final ping interleaved, a continuation (0x00), then a final
        // continuation (0x80) form one message. A binary frame follows, then a 70000-byte text
        // that uses the 8-byte length. Two texts are expected.
        const QByteArray bytes = frame(0x01, "{\"a\":") + frame(0x89, "hi") +
                                 frame(0x00, "\"" + chinese.toUtf8()) + frame(0x80, "\"}") +
                                 frame(0x82, "binary is dropped") + frame(0x81, QByteArray(70000, 'x'));
        // Sending byte by byte splits headers and the three-byte UTF-8 characters across reads.
        for (char byte : bytes)
            server.send(QByteArray(1, byte));
        QVERIFY(waitUntil([&] { return texts.size() == 2; }));
        QCOMPARE(texts.at(0).at(0).toString(), QStringLiteral("{\"a\":\"%1\"}").arg(chinese));
        QCOMPARE(texts.at(1).at(0).toString().size(), 70000);

        std::optional<ClientFrame> pong;
        // The assignment keeps the frame once taken, since a later poll would find the buffer
        // empty.
        QVERIFY(waitUntil([&] { return (pong = server.nextFrame()).has_value(); }));
        QCOMPARE(pong->opcode, quint8(0xA));
        QVERIFY(pong->masked);
        QCOMPARE(pong->payload, QByteArray("hi"));

        // This is a close frame whose two-byte payload is the status code 1000. The client's close
        // frame has to carry it back.
        server.send(frame(0x88, QByteArray("\x03\xe8", 2)));
        QVERIFY(waitUntil([&] { return disconnected.size() == 1; }));
        std::optional<ClientFrame> closing;
        QVERIFY(waitUntil([&] { return (closing = server.nextFrame()).has_value(); }));
        QCOMPARE(closing->opcode, quint8(0x8));
        QCOMPARE(closing->payload, QByteArray("\x03\xe8", 2));
        QVERIFY(!client.isOpen());
        // The binary frame added no text.
        QCOMPARE(texts.size(), 2);
    }

    // Rows hold the enum as an int, which the test casts back.
    void refusedHandshakes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("not 101") << int(ScriptedServer::Answer::NotSwitching);
        QTest::newRow("wrong accept value") << int(ScriptedServer::Answer::WrongAccept);
        QTest::newRow("no upgrade header") << int(ScriptedServer::Answer::NoUpgrade);
        QTest::newRow("endless answer") << int(ScriptedServer::Answer::Hangs);
    }

    // A server that does not take the upgrade properly leaves the client unconnected, with an error.
    void refusedHandshakes()
    {
        QFETCH(int, answer);
        ScriptedServer server(static_cast<ScriptedServer::Answer>(answer));
        WebSocketClient client;
        QSignalSpy connected(&client, &WebSocketClient::connected);
        QSignalSpy errors(&client, &WebSocketClient::errorOccurred);
        client.open(server.url());
        QVERIFY(waitUntil([&] { return errors.size() == 1; }));
        QCOMPARE(connected.size(), 0);
        QVERIFY(!client.isOpen());
        // The client also has to drop TCP. The server's socket leaves ConnectedState or is
        // deleted.
        QVERIFY(waitUntil(
            [&] { return !server.peer() || server.peer()->state() != QTcpSocket::ConnectedState; }));
    }

    void unopenable_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("http address") << QUrl(QStringLiteral("http://127.0.0.1/push"));
        QTest::newRow("no host") << QUrl(QStringLiteral("ws:///push"));
        QTest::newRow("nobody listening") << QUrl(QStringLiteral("ws://127.0.0.1:1/push"));
    }

    void unopenable()
    {
        QFETCH(QUrl, url);
        WebSocketClient client;
        QSignalSpy errors(&client, &WebSocketClient::errorOccurred);
        client.open(url);
        // Errors come only after open() returns, even for URLs refused without connecting.
        QCOMPARE(errors.size(), 0); // never inside open()
        QVERIFY(waitUntil([&] { return errors.size() == 1; }));
        QVERIFY(!client.errorString().isEmpty());
    }

    void protocolViolations_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // There are eight bytes: the header with the mask bit set and length 2, a 4-byte key, and
        // 2 payload bytes. A server frame must not be masked.
        QTest::newRow("masked frame") << QByteArray("\x81\x82\x01\x02\x03\x04"
                                                    "ab",
                                                    8);
        // 0xC1 sets a reserved bit beside a final text frame.
        QTest::newRow("reserved bit") << frame(0xC1, "a");
        // This ping lacks the final bit, and control frames cannot be fragmented.
        QTest::newRow("fragmented ping") << frame(0x09, "a");
        // 126 bytes take the 16-bit length form, beyond a control frame's 125-byte limit.
        QTest::newRow("long ping") << frame(0x89, QByteArray(126, 'p'));
        QTest::newRow("unknown opcode") << frame(0x83, "a");
        QTest::newRow("continuation first") << frame(0x80, "a");
        // A new text frame starts while the first message is unfinished. Even "b" must not be
        // handed on.
        QTest::newRow("new message inside one") << frame(0x01, "a") + frame(0x81, "b");
        QTest::newRow("text not UTF-8") << frame(0x81, "\xff\xfe");
        // The header alone must be refused, since none of the announced bytes follow.
        QTest::newRow("message over the cap") << bigHeader(WebSocketClient::MaxMessageBytes + 1);
        // (MaxMessageBytes - 5) + 6 = MaxMessageBytes + 1, so each frame fits but the whole
        // message does not.
        QTest::newRow("pieces over the cap")
            << frame(0x01, QByteArray(WebSocketClient::MaxMessageBytes - 5, 'a')) + frame(0x80, "123456");
        // This sets the top bit of the 64-bit length.
        QTest::newRow("absurd length") << bigHeader(quint64(1) << 63);
    }

    // A frame a server must not send ends the connection, and nothing of it is handed on.
    void protocolViolations()
    {
        QFETCH(QByteArray, bytes);
        OpenedClient opened;
        QVERIFY(opened.open());
        auto &[server, client, connected, texts, disconnected] = opened;
        server.send(bytes);
        QVERIFY(waitUntil([&] { return disconnected.size() == 1; }));
        QCOMPARE(texts.size(), 0);
        QVERIFY(!client.errorString().isEmpty());
        QVERIFY(waitUntil(
            [&] { return !server.peer() || server.peer()->state() != QTcpSocket::ConnectedState; }));
    }

    // A server that pings and never reads cannot make the client queue pongs without end: the
    // client's unsent output stays within its cap.
    void pingsFromAServerThatDoesNotRead()
    {
        OpenedClient opened;
        QVERIFY(opened.open());
        auto &[server, client, connected, texts, disconnected] = opened;
        // Reading stops before any ping, so every pong the client makes stays queued on its side.
        server.stopReading();
        QByteArray pings;
        // Each frame is 1 + 1 + 125 = 127 bytes, so a round sends 127000 bytes.
        for (int i = 0; i < 1000; ++i)
            pings += frame(0x89, QByteArray(125, 'p'));
        qint64 mostPending = 0;
        // The loop runs up to 400 rounds and stops early on disconnect. A client that drops the
        // connection still passes if its output stayed within the cap.
        for (int round = 0; round < 400 && disconnected.isEmpty(); ++round) {
            server.send(pings);
            QCoreApplication::processEvents();
            // This is sampled once per round, so it catches the peak across rounds, not within
            // them.
            mostPending = std::max(mostPending, client.pendingOutputBytes());
        }
        QVERIFY2(mostPending <= WebSocketClient::MaxPendingOutputBytes, QByteArray::number(mostPending));
    }

    // A server that drops the connection ends it; abort() is silent.
    void dropAndAbort()
    {
        ScriptedServer server;
        WebSocketClient client;
        QSignalSpy connected(&client, &WebSocketClient::connected);
        QSignalSpy disconnected(&client, &WebSocketClient::disconnected);
        client.open(server.url());
        QVERIFY(waitUntil([&] { return connected.size() == 1; }));
        // The server aborts its side here, without a close frame.
        server.peer()->abort();
        QVERIFY(waitUntil([&] { return disconnected.size() == 1; }));

        // The same client object is reopened after the first connection ended.
        ScriptedServer other;
        client.open(other.url());
        QVERIFY(waitUntil([&] { return connected.size() == 2; }));
        client.abort();
        QVERIFY(
            waitUntil([&] { return !other.peer() || other.peer()->state() != QTcpSocket::ConnectedState; }));
        // The count is still 1 from the first server, so abort() emitted no disconnected.
        QCOMPARE(disconnected.size(), 1);
    }
};

// The test runs on QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestWebSocketClient)
#include "tst_websocketclient.moc"
