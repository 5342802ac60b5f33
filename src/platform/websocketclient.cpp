/*
 * Runs one client WebSocket connection as a state machine kept in m_state. open() starts the TCP
 * or TLS connect, socketConnected() writes the upgrade request, and readyRead() appends incoming
 * bytes to m_buffer. It feeds them to readHandshake() and, once the connection is Open, to
 * readFrames(). The fragments of a message gather in m_message until its final frame. fail() and
 * socketGone() both move to Done and neither emits from Done, so each attempt ends with at most
 * one errorOccurred() or disconnected(). abort() returns to Idle without signals. A slot may
 * delete the client, so the code after each emit checks a QPointer.
 */
#include "websocketclient.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QtEndian>

namespace {

constexpr quint8 OpContinuation = 0x0;
constexpr quint8 OpText = 0x1;
constexpr quint8 OpBinary = 0x2;
constexpr quint8 OpClose = 0x8;
constexpr quint8 OpPing = 0x9;
constexpr quint8 OpPong = 0xA;

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Computes the Sec-WebSocket-Accept value RFC 6455 requires. It appends the protocol's fixed GUID
// to the base64 key, takes the SHA-1 and encodes that in base64.
QByteArray acceptFor(const QByteArray &key)
{
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
        .toBase64();
}

// Whether a comma-separated header value holds the token (letter case ignored).
bool hasToken(const QByteArray &value, const QByteArray &token)
{
    // For example, "keep-alive, Upgrade" holds the token "upgrade".
    for (const QByteArray &part : value.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

WebSocketClient::WebSocketClient(QObject *parent) : QObject(parent) {}

WebSocketClient::~WebSocketClient()
{
    abort();
}

void WebSocketClient::open(const QUrl &url, const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    // Dropping the previous socket and raising m_attempt makes a queued failure from an earlier
    // open() find a different attempt number and do nothing.
    abort();
    const quint64 attempt = ++m_attempt;
    m_url = url;
    m_headers = headers;
    m_error.clear();
    m_closeCode = 0;
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("wss");
    if ((!secure && scheme != QLatin1String("ws")) || url.host().isEmpty()) {
        // The state is set to Connecting so that fail() acts on the queued call; from Idle it
        // would return without a signal.
        m_state = State::Connecting;
        QMetaObject::invokeMethod(
            this,
            [this, attempt] {
                if (attempt == m_attempt)
                    fail(QStringLiteral("not a WebSocket address"));
            },
            Qt::QueuedConnection);
        return;
    }
    m_state = State::Connecting;
    // The default port applies only when the URL names none: 443 for wss, 80 for ws.
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    if (secure) {
        auto *socket = new QSslSocket;
        m_socket.reset(socket);
        // For wss, socketConnected() waits for encrypted(), so the upgrade request is written only
        // after the TLS handshake.
        connect(socket, &QSslSocket::encrypted, this, &WebSocketClient::socketConnected);
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        connect(m_socket.get(), &QTcpSocket::connected, this, &WebSocketClient::socketConnected);
    }
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &WebSocketClient::readyRead);
    connect(m_socket.get(), &QTcpSocket::disconnected, this, &WebSocketClient::socketGone);
    // A socket error on an open connection counts as the end of it (disconnected()). Before that,
    // it is a failure carrying the socket's own error text; in Done it is ignored.
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this, [this] {
        if (m_state == State::Open || m_state == State::Closing)
            socketGone();
        else if (m_state != State::Done && m_socket)
            fail(m_socket->errorString());
    });
    if (secure)
        static_cast<QSslSocket *>(m_socket.get())->connectToHostEncrypted(url.host(), port);
    else
        m_socket->connectToHost(url.host(), port);
}

void WebSocketClient::abort()
{
    if (m_socket) {
        // The socket's signals are cut before abort(), so its disconnected() does not reach
        // socketGone(). deleteLater() is used because this may run inside one of the socket's own
        // signals.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.release()->deleteLater();
    }
    m_state = State::Idle;
    m_buffer.clear();
    m_message.clear();
    m_inMessage = false;
}

void WebSocketClient::close()
{
    if (m_state != State::Open)
        return;
    QByteArray code(2, Qt::Uninitialized);
    // The close payload is the status code as two big-endian bytes: 1000 becomes 0x03 0xE8.
    qToBigEndian<quint16>(1000, code.data());
    // If the frame would pass the output cap, sendFrame() has already failed the connection and
    // the state is Done, not Closing.
    if (sendFrame(OpClose, code))
        m_state = State::Closing;
}

void WebSocketClient::socketConnected()
{
    m_state = State::Handshake;
    // The key is 16 random bytes in base64 (24 characters). readHandshake() checks the server's
    // accept value against it.
    m_key = randomBytes(16).toBase64();
    QByteArray target = m_url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = m_url.host(QUrl::FullyEncoded).toUtf8();
    if (m_url.port() >= 0)
        host += ':' + QByteArray::number(m_url.port());
    QByteArray extra;
    for (const auto &[name, value] : std::as_const(m_headers)) {
        // A CR or LF inside a name or value would split the request into extra header lines, so
        // such a header is skipped.
        const auto breaks = [](const QByteArray &text) { return text.contains('\r') || text.contains('\n'); };
        if (!name.isEmpty() && !breaks(name) && !breaks(value))
            extra += name + ": " + value + "\r\n";
    }
    m_socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key +
                    "\r\nSec-WebSocket-Version: 13\r\n" + extra + "\r\n");
}

void WebSocketClient::readyRead()
{
    if (!m_socket)
        return;
    m_buffer += m_socket->readAll();
    // Bytes after the handshake answer stay in m_buffer. Once the handshake opens the connection,
    // the same call goes on to read them as frames.
    if (m_state == State::Handshake && !readHandshake())
        return;
    if (m_state == State::Open || m_state == State::Closing)
        readFrames();
}

// The server's answer to the opening request: "101", the upgrade to "websocket" and the accept value
// made from our key. Returns whether the connection is open.
bool WebSocketClient::readHandshake()
{
    // Until the blank line ending the headers arrives, the call waits for more bytes, but an
    // answer without one past MaxHandshakeBytes fails.
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > MaxHandshakeBytes)
            fail(QStringLiteral("handshake answer too long"));
        return false;
    }
    // Lines are split on LF only; the trimmed() calls below remove each line's trailing CR.
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    m_buffer.remove(0, end + 4);
    // "HTTP/1.1 101 Switching Protocols" splits into "HTTP/1.1", "101" and the rest; only the
    // first two words are checked.
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    if (status.size() < 2 || !status.at(0).startsWith("HTTP/1.1") || status.at(1) != "101") {
        fail(QStringLiteral("the server did not switch protocols: ") +
             QString::fromLatin1(lines.value(0).trimmed().left(100)));
        return false;
    }
    QByteArray upgrade, connection, accept;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "upgrade")
            upgrade = value;
        else if (name == "connection")
            connection = value;
        else if (name == "sec-websocket-accept")
            accept = value;
    }
    if (upgrade.compare("websocket", Qt::CaseInsensitive) != 0 || !hasToken(connection, "upgrade") ||
        accept != acceptFor(m_key)) {
        fail(QStringLiteral("bad handshake answer"));
        return false;
    }
    m_state = State::Open;
    // A slot on connected() may delete, abort or close the client. Returning false then keeps
    // readyRead() from reading frames on it.
    QPointer<WebSocketClient> alive(this);
    emit connected();
    return alive && m_state == State::Open;
}

// Takes every complete frame off the buffer; a frame still arriving waits for more bytes.
bool WebSocketClient::readFrames()
{
    QPointer<WebSocketClient> alive(this);
    while (alive && (m_state == State::Open || m_state == State::Closing) && m_buffer.size() >= 2) {
        const auto b0 = quint8(m_buffer.at(0));
        const auto b1 = quint8(m_buffer.at(1));
        // Byte 0 holds FIN (0x80), three reserved bits (0x70) and the opcode (0x0F); byte 1 holds
        // the mask bit (0x80) and a 7-bit length.
        const bool fin = b0 & 0x80;
        const quint8 opcode = b0 & 0x0F;
        const bool control = opcode & 0x08;
        if (b0 & 0x70) {
            fail(QStringLiteral("reserved bits set"));
            return false;
        }
        if (b1 & 0x80) {
            fail(QStringLiteral("masked frame from the server"));
            return false;
        }
        quint64 length = b1 & 0x7F;
        qsizetype header = 2;
        // A length of 126 means 16 bits follow, and 127 means 64 bits. For example, 0x7E followed
        // by 0x01 0x00 gives a payload of 256 bytes after a 4-byte header.
        if (length == 126) {
            if (m_buffer.size() < 4)
                return true;
            length = qFromBigEndian<quint16>(m_buffer.constData() + 2);
            header = 4;
        } else if (length == 127) {
            if (m_buffer.size() < 10)
                return true;
            length = qFromBigEndian<quint64>(m_buffer.constData() + 2);
            header = 10;
        }
        if (control && (!fin || length > 125)) {
            fail(QStringLiteral("bad control frame"));
            return false;
        }
        // The cap is checked before the payload has arrived, so an oversized message fails without
        // being buffered. The current frame plus the fragments already gathered may total at most
        // MaxMessageBytes.
        if (!control && length > quint64(MaxMessageBytes - m_message.size())) {
            fail(QStringLiteral("message too large"));
            return false;
        }
        // An incomplete frame stays in the buffer whole, and its header is parsed again when more
        // bytes arrive.
        if (quint64(m_buffer.size() - header) < length)
            return true;
        const QByteArray payload = m_buffer.mid(header, qsizetype(length));
        m_buffer.remove(0, header + qsizetype(length));

        switch (opcode) {
        case OpContinuation:
        case OpText:
        case OpBinary:
            // A continuation frame is valid only inside a message, and a text or binary frame only
            // outside one.
            if ((opcode == OpContinuation) != m_inMessage) {
                fail(QStringLiteral("frame out of order"));
                return false;
            }
            if (opcode != OpContinuation) {
                m_inMessage = true;
                m_messageIsText = opcode == OpText;
            }
            m_message += payload;
            // A complete binary message is cleared here without a signal; only text messages are
            // decoded and emitted.
            if (fin) {
                const QByteArray message = std::exchange(m_message, {});
                m_inMessage = false;
                if (m_messageIsText) {
                    // The decoder is stateless because the message is complete. Invalid UTF-8 sets
                    // hasError() and fails the connection rather than being replaced.
                    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                    const QString text = decoder.decode(message);
                    if (decoder.hasError()) {
                        fail(QStringLiteral("text message not in UTF-8"));
                        return false;
                    }
                    emit textMessageReceived(text);
                }
            }
            break;
        case OpClose:
            // The code is the payload's first two bytes, big-endian. A close frame with an empty
            // payload leaves m_closeCode at 0.
            if (payload.size() >= 2)
                m_closeCode = qFromBigEndian<quint16>(payload.constData());
            // The close frame is echoed only when this side has not sent its own. In Closing, the
            // server's frame is the answer to close(), and reading stops after it.
            if (m_state == State::Open && !sendFrame(OpClose, payload.left(2)))
                return false;
            m_state = State::Closing;
            m_socket->disconnectFromHost();
            return true;
        case OpPing:
            // While earlier output waits, the server is not reading: no more is queued for it.
            if (m_socket->bytesToWrite() == 0)
                sendFrame(OpPong, payload);
            break;
        case OpPong:
            break;
        default:
            fail(QStringLiteral("unknown opcode"));
            return false;
        }
    }
    return true;
}

// A client's frames are masked (only control frames are sent, so the length fits in one byte).
bool WebSocketClient::sendFrame(quint8 opcode, const QByteArray &payload)
{
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    // Setting 0x80 marks the frame as masked. The length fits in the low seven bits only because
    // every payload sent is at most 125 bytes.
    frame.append(char(0x80 | payload.size()));
    const QByteArray mask = randomBytes(4);
    frame += mask;
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload.at(i) ^ mask.at(i % 4)));
    // If the frame would push unsent output past MaxPendingOutputBytes, the connection fails
    // instead of queueing the frame.
    if (m_socket->bytesToWrite() + frame.size() > MaxPendingOutputBytes) {
        fail(QStringLiteral("the server does not read"));
        return false;
    }
    m_socket->write(frame);
    return true;
}

qint64 WebSocketClient::pendingOutputBytes() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void WebSocketClient::socketGone()
{
    // A socket that closes before the handshake completes is a failure. One that closes after it
    // is an ordinary end, and in Done or Idle it is ignored.
    if (m_state == State::Open || m_state == State::Closing) {
        m_state = State::Done;
        emit disconnected();
    } else if (m_state == State::Connecting || m_state == State::Handshake) {
        fail(QStringLiteral("connection closed during the handshake"));
    }
}

void WebSocketClient::fail(const QString &reason)
{
    // This is computed before the state changes: it decides whether the ending is reported as
    // disconnected() or as errorOccurred().
    const bool wasOpen = m_state == State::Open || m_state == State::Closing;
    if (m_state == State::Done || m_state == State::Idle)
        return;
    m_error = reason;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.release()->deleteLater();
    }
    m_state = State::Done;
    if (wasOpen)
        emit disconnected();
    else
        emit errorOccurred(reason);
}
