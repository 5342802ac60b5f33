/*
 * A local HTTP/1.1 server for tests. Accepted plain or TLS sockets feed readFrom(), which parses
 * requests from a buffer per connection, records each with decoded JSON views, chooses a reply and
 * has send() write, delay or hold it. A connection answers one request at a time; its busy flag
 * stops parsing pipelined input until send() clears it and queues another read. Replies come from
 * the method's queue, then its handler, then the general queue, then the default. A request
 * repeated within two seconds of being dropped before its head is flagged as resent and dropped
 * again.
 */
#include "fixtureserver.h"

#include "qvjsonutility.h"
#include "waituntil.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Heads larger than this are refused; the client never sends one.
constexpr qsizetype MaxHeadBytes = 64 * 1024;

// The listening socket; hands out TLS sockets once a certificate is set.
class Listener : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

    // Set by useTls(); until then each descriptor goes to the base class as a plain socket.
    bool tls = false;
    QSslConfiguration tlsConfiguration;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (!tls) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        // The handshake proceeds after the socket is queued; QSslSocket's readyRead reports
        // decrypted bytes, so parsing is the same for both kinds.
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(tlsConfiguration);
        socket->startServerEncryption();
        addPendingConnection(socket);
    }
};

// Phrases for the statuses tests use; any other code is sent with the word Status.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool hasHeader(const QList<FixtureServer::Header> &headers, const QByteArray &name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Fills the decoded views of the body: the signed object, its method and its "params" text.
void decodeBody(FixtureServer::ReceivedRequest &request)
{
    // Each view is filled only if its level parses: a body that is not a JSON object leaves all
    // unset, and params is parsed again because it holds JSON as a string. Example:
    // {"method":"m","params":"{\"a\":1}"} sets serviceMethod to m, paramsText to {"a":1} and
    // params to the object {a:1}.
    const auto body = QvJsonUtility::jsonValueFromUtf8(request.body);
    if (!body || !body->isObject())
        return;
    request.bodyIsObject = true;
    request.json = body->toObject();
    const JsonValue method = request.json.value(QStringLiteral("method"));
    if (method.isString())
        request.serviceMethod = method.toString();
    const JsonValue params = request.json.value(QStringLiteral("params"));
    if (!params.isString())
        return;
    request.paramsText = params.toString();
    const auto parsed = QvJsonUtility::jsonValueFromString(request.paramsText);
    if (parsed && parsed->isObject()) {
        request.paramsIsObject = true;
        request.params = parsed->toObject();
    }
}

} // namespace

// The first match wins when a header repeats; an absent header gives an empty array, which
// readFrom() treats like an empty value.
QByteArray FixtureServer::ReceivedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

// The default reply is an envelope whose data member is null. Listening on port 0 takes a free
// port, which port() and url() read back.
FixtureServer::FixtureServer(QObject *parent)
    : QObject(parent), m_listener(new Listener(this)), m_defaultReply(envelopeReply(JsonValue(nullptr)))
{
    m_clock.start();
    connect(m_listener, &QTcpServer::newConnection, this, &FixtureServer::onNewConnection);
    m_listener->listen(QHostAddress::LocalHost, 0);
}

FixtureServer::~FixtureServer()
{
    // Sockets are children of the listener; closing them here keeps their signals from reaching a
    // half-destroyed server.
    const auto sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
    }
    m_connections.clear();
}

bool FixtureServer::isListening() const
{
    return m_listener->isListening();
}

quint16 FixtureServer::port() const
{
    return m_listener->serverPort();
}

QUrl FixtureServer::url(const QString &path) const
{
    QUrl url;
    url.setScheme(m_tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(path);
    return url;
}

// Only sockets accepted after this call use TLS; the scheme in url() changes at once.
void FixtureServer::useTls(const QSslCertificate &certificate, const QSslKey &key)
{
    auto *listener = static_cast<Listener *>(m_listener);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
    listener->tlsConfiguration = configuration;
    listener->tls = true;
    m_tls = true;
}

void FixtureServer::enqueue(const Reply &reply)
{
    m_queue.append(reply);
}

void FixtureServer::enqueue(const QString &serviceMethod, const Reply &reply)
{
    m_methodQueues[serviceMethod].append(reply);
}

// An empty handler removes the method's entry instead of storing one that cannot be called.
void FixtureServer::onMethod(const QString &serviceMethod, Handler handler)
{
    if (handler)
        m_handlers.insert(serviceMethod, std::move(handler));
    else
        m_handlers.remove(serviceMethod);
}

void FixtureServer::setDefaultReply(const Reply &reply)
{
    m_defaultReply = reply;
}

// Counts the general queue plus every per-method queue; handlers and the default reply are not
// counted.
qsizetype FixtureServer::queuedCount() const
{
    qsizetype count = m_queue.size();
    for (const auto &queue : m_methodQueues)
        count += queue.size();
    return count;
}

QByteArray FixtureServer::envelope(const JsonValue &data, int errcode, const QString &message)
{
    JsonObject object;
    object.insert(QStringLiteral("errcode"), JsonValue(errcode));
    object.insert(QStringLiteral("message"), JsonValue(message));
    // Undefined data leaves out the data member, whereas a null value writes data: null.
    if (!data.isUndefined())
        object.insert(QStringLiteral("data"), data);
    const auto text = QvJsonUtility::jsonValueFromObject(JsonValue(object));
    Q_ASSERT(text); // only a non-finite number or a too-deep value cannot be written
    return text ? text->toUtf8() : QByteArray();
}

FixtureServer::Reply FixtureServer::envelopeReply(const JsonValue &data, int errcode, const QString &message)
{
    Reply reply;
    reply.body = envelope(data, errcode, message);
    reply.headers.append(
        Header(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json;charset=UTF-8")));
    return reply;
}

bool FixtureServer::waitForRequests(qsizetype n, int timeoutMs)
{
    // Counts every request recorded since construction, not new ones: after three,
    // waitForRequests(3) is true at once.
    return waitUntil([&] { return m_received.size() >= n; }, timeoutMs);
}

void FixtureServer::releaseHeld()
{
    // The list is taken out before sending, so it is empty while the replies go out; send() skips
    // replies whose client has gone.
    const QList<Pending> held = std::exchange(m_held, {});
    for (const Pending &pending : held)
        send(pending);
}

void FixtureServer::releaseHeld(qsizetype index)
{
    // Out-of-range indexes are ignored; later entries shift down, so releasing index 0 twice sends
    // the first two held replies.
    if (index < 0 || index >= m_held.size())
        return;
    send(m_held.takeAt(index));
}

void FixtureServer::onNewConnection()
{
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        ++m_connectionCount;
        m_connections.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected are read now, since no further signal
        // may come for them.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void FixtureServer::readFrom(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->input.append(socket->readAll());
    // Armed by a reply with closeBeforeNext: the next request's bytes are counted as unread and
    // the connection closes without an answer.
    if (it->closeOnInput && !it->input.isEmpty()) {
        ++m_unreadCount;
        m_connections.erase(it);
        socket->disconnectFromHost();
        return;
    }

    while (!it->busy) {
        const qsizetype headEnd = it->input.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            // No blank line yet: wait for more input, unless the head already exceeds
            // MaxHeadBytes, which gets a 400 and a close.
            if (it->input.size() > MaxHeadBytes)
                answerBadRequest(socket, 400);
            return;
        }
        // Lines are split on LF and trimmed, so heads ending in CRLF or a bare LF are both read.
        const QList<QByteArray> lines = it->input.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // Example: GET /x HTTP/1.1 gives three parts; a path containing a space or a version other
        // than HTTP/1.x is refused.
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            answerBadRequest(socket, 400);
            return;
        }

        ReceivedRequest request;
        request.method = requestLine[0];
        request.path = requestLine[1];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                answerBadRequest(socket, 400);
                return;
            }
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // Bodies are framed only by Content-Length, so any transfer coding gets 501.
        if (!request.header("Transfer-Encoding").isEmpty()) {
            answerBadRequest(socket, 501);
            return;
        }
        qsizetype length = 0;
        // No Content-Length means an empty body; a value that is not a number, or is negative,
        // gets 400.
        const QByteArray lengthText = request.header("Content-Length");
        if (!lengthText.isEmpty()) {
            bool ok = false;
            length = lengthText.toLongLong(&ok);
            if (!ok || length < 0) {
                answerBadRequest(socket, 400);
                return;
            }
        }
        const qsizetype bodyStart = headEnd + 4;
        // Example: the head ends at 100, so the body starts at 104; with Content-Length 10 the
        // request waits until 114 bytes are buffered, and removing them leaves any pipelined
        // request behind.
        if (it->input.size() - bodyStart < length)
            return; // wait for the rest of the body
        request.body = it->input.mid(bodyStart, length);
        it->input.remove(0, bodyStart + length);
        decodeBody(request);

        // Only an explicit Connection: close ends the connection after the reply, whatever the
        // HTTP version.
        const bool keepAlive = request.header("Connection").compare("close", Qt::CaseInsensitive) != 0;
        // Method, path and body together identify a request, so a retry after a drop can be
        // recognised.
        const QByteArray signature = request.method + ' ' + request.path + '\n' + request.body;
        request.resentAfterDrop = takeDroppedSignature(signature);
        m_received.append(request);
        const int index = int(m_received.size() - 1);
        // Stops the loop from parsing a pipelined request until send() has answered this one.
        it->busy = true;

        Reply reply;
        // A recognised resend is dropped again without consuming a queued reply; its signature
        // stays empty, so it is not remembered as a new drop.
        if (request.resentAfterDrop)
            reply.drop = Reply::BeforeHead;
        else
            reply = chooseReply(request);
        Pending pending{socket, reply, keepAlive, request.resentAfterDrop ? QByteArray() : signature};
        emit requestReceived(index);
        // A slot of requestReceived may have closed the socket.
        it = m_connections.find(socket);
        if (it == m_connections.end())
            return;

        // For held and delayed replies the loop ends because busy stays set, and send() schedules
        // the next parse later.
        if (pending.reply.hold) {
            m_held.append(pending);
        } else if (pending.reply.delayMs > 0) {
            QTimer::singleShot(pending.reply.delayMs, this, [this, pending] { send(pending); });
        } else {
            send(pending);
            // Sending may have closed the connection and erased its entry, so the iterator is
            // looked up again before the loop uses it.
            it = m_connections.find(socket);
            if (it == m_connections.end())
                return;
        }
    }
}

FixtureServer::Reply FixtureServer::chooseReply(const ReceivedRequest &request)
{
    // Only requests whose body names a method reach the per-method queue and handler; a queued
    // reply for the method wins over its handler.
    if (!request.serviceMethod.isEmpty()) {
        auto queue = m_methodQueues.find(request.serviceMethod);
        if (queue != m_methodQueues.end() && !queue->isEmpty())
            return queue->takeFirst();
        auto handler = m_handlers.constFind(request.serviceMethod);
        if (handler != m_handlers.constEnd())
            return (*handler)(request);
    }
    if (!m_queue.isEmpty())
        return m_queue.takeFirst();
    return m_defaultReply;
}

void FixtureServer::send(const Pending &pending)
{
    QTcpSocket *socket = pending.socket;
    if (!socket || !m_connections.contains(socket))
        return; // the client has gone (it timed out or cancelled)
    const Reply &reply = pending.reply;

    // The drop is remembered with its time so the client's prompt retry can be recognised; resends
    // carry no signature and are not remembered.
    if (reply.drop == Reply::BeforeHead) {
        if (!pending.signature.isEmpty())
            m_droppedBeforeHead.append({pending.signature, m_clock.elapsed()});
        m_connections.remove(socket);
        socket->disconnectFromHost();
        return;
    }

    int status = reply.status;
    QList<Header> headers = reply.headers;
    QByteArray body = reply.body;
    if (!reply.redirectTo.isEmpty()) {
        // A redirect with a status outside 3xx is sent as 307; e.g. status 200 with redirectTo /b
        // becomes 307 with Location: /b.
        if (status < 300 || status > 399)
            status = 307;
        headers.append(Header(QByteArrayLiteral("Location"), reply.redirectTo));
    }
    // These statuses never carry a body; sending one would corrupt the next answer on the connection.
    if (status == 204 || status == 304 || (status >= 100 && status < 200))
        body.clear();
    // A drop mid-body needs a body to cut, so an empty one becomes 16 bytes, of which the client
    // gets 8.
    if (reply.drop == Reply::MidBody && body.isEmpty())
        body = QByteArray(16, 'x');
    if (!body.isEmpty() && !hasHeader(headers, "Content-Type"))
        headers.append(
            Header(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json;charset=UTF-8")));

    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &h : std::as_const(headers)) {
        // Any Content-Length or Connection header in the reply is skipped because both are written
        // here.
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            h.first.compare("Connection", Qt::CaseInsensitive) == 0)
            continue;
        head += h.first + ": " + h.second + "\r\n";
    }
    // A close-delimited reply has no Content-Length, so its body ends only when the connection
    // closes.
    const bool closeAfter = !pending.keepAlive || reply.closeDelimited;
    if (!reply.closeDelimited)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    head += "\r\n";

    if (reply.drop == Reply::MidBody) {
        // Content-Length announces the full size, so the client sees a body cut short.
        socket->write(head + body.left(body.size() / 2));
        m_connections.remove(socket);
        socket->disconnectFromHost(); // after the bytes written so far
        return;
    }

    socket->write(head + body);
    if (closeAfter) {
        m_connections.remove(socket);
        socket->disconnectFromHost();
        return;
    }
    // The connection stays open for the next request; closeBeforeNext arms a close on the next
    // bytes that arrive.
    auto it = m_connections.find(socket);
    it->busy = false;
    it->closeOnInput = reply.closeBeforeNext;
    // Queued rather than called directly, since send() may be running inside readFrom()'s loop for
    // this same socket.
    if (!it->input.isEmpty()) {
        // A further request arrived while this one was being answered.
        QMetaObject::invokeMethod(
            this,
            [this, guard = QPointer<QTcpSocket>(socket)] {
                // The QPointer skips the read if the socket was deleted before the queued call
                // runs.
                if (guard)
                    readFrom(guard);
            },
            Qt::QueuedConnection);
    }
}

bool FixtureServer::takeDroppedSignature(const QByteArray &signature)
{
    // The client re-sends at once; an older drop is a different story.
    constexpr qint64 ResendWindowMs = 2000;
    // Drops older than two seconds are forgotten first; e.g. a drop at 1000 ms matches a resend at
    // 2900 ms but not one at 3100 ms.
    const qint64 now = m_clock.elapsed();
    m_droppedBeforeHead.removeIf(
        [&](const DroppedRequest &d) { return now - d.droppedAtMs > ResendWindowMs; });
    for (qsizetype i = 0; i < m_droppedBeforeHead.size(); ++i) {
        // One remembered drop is consumed per match, so two identical dropped requests need two
        // resends.
        if (m_droppedBeforeHead[i].signature == signature) {
            m_droppedBeforeHead.removeAt(i);
            return true;
        }
    }
    return false;
}

void FixtureServer::answerBadRequest(QTcpSocket *socket, int status)
{
    const QByteArray phrase = reasonPhrase(status);
    // The reason phrase is also the body: a 400 sends Content-Length 11 and Bad Request, then the
    // connection closes.
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + phrase + "\r\nContent-Length: " +
                  QByteArray::number(phrase.size()) + "\r\nConnection: close\r\n\r\n" + phrase);
    m_connections.remove(socket);
    socket->disconnectFromHost();
}
