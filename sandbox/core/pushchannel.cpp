/*
 * Serves the push channel on the sandbox's HTTP server. Two JSON routes register and unregister
 * push kits through SandboxService, and the /push route lets WebSocket upgrades through to
 * takeConnections, which checks the bearer secret, applies the socket limits and replays the
 * backlog. Each socket in m_connections is owned by its Connection, and every removal path
 * disconnects it from the channel, releases it and deletes it later. notifyShop numbers a notice,
 * writes it to the bound registration's sockets and keeps it in m_backlog, while a timer and the
 * event loop's signals abort silent or non-reading clients.
 */
#include "pushchannel.h"

#include "qvjsonutility.h"
#include "sandboxservice.h"

#include <QAbstractEventDispatcher>
#include <QHttpServer>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

namespace {

// Ping period in milliseconds (20 000) until setPingInterval changes it.
constexpr int DefaultPingMs = 20 * 1000;

QByteArray writeJson(const JsonObject &object)
{
    // If serialisation yields nothing, the body falls back to an empty JSON object, so a response
    // always carries JSON.
    return QvJsonUtility::jsonValueFromObject(JsonValue(object)).value_or(QStringLiteral("{}")).toUtf8();
}

// The int status is cast straight to the responder's status code, so callers pass plain HTTP
// numbers such as 403 or 200.
void answer(QHttpServerResponder &responder, int status, const JsonObject &body)
{
    responder.write(writeJson(body), "application/json; charset=utf-8", QHttpServerResponder::StatusCode(status));
}

JsonObject bodyOf(const QHttpServerRequest &request)
{
    // Only POST bodies are read; any other method gives an empty object, so the fields read from
    // it later are empty strings.
    if (request.method() != QHttpServerRequest::Method::Post)
        return {};
    const std::optional<JsonValue> body = QvJsonUtility::jsonValueFromUtf8(request.body());
    // A body that fails to parse, or parses to an array or scalar, is treated the same as no body.
    return body && body->isObject() ? body->toObject() : JsonObject();
}

} // namespace

// One accepted WebSocket together with the registration it was opened for.
struct SandboxPushChannel::Connection
{
    std::unique_ptr<QWebSocket> socket;
    QString registrationId;
    // Starts true so the first pingAll after the socket arrives sends it a ping instead of
    // counting it as stale.
    bool pingAnswered = true;
};

SandboxPushChannel::SandboxPushChannel(QHttpServer &http, SandboxService &service, QObject *parent)
    : QObject(parent), m_http(http), m_service(service)
{
    // One signal can stand for several pending sockets, so takeConnections drains the whole queue
    // each time.
    connect(&m_http, &QAbstractHttpServer::newWebSocketConnection, this,
            &SandboxPushChannel::takeConnections);
    // The HTTP server hands a WebSocket request on only when a route has taken it; the route answers
    // plain HTTP requests itself. Whether the socket may stay is decided once it is handed on.
    m_http.route(QStringLiteral("/push"),
                 [](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                     // The comparison ignores case, so "WebSocket" and "websocket" both pass on to
                     // the upgrade.
                     if (request.value(QByteArrayLiteral("upgrade"))
                             .compare(QByteArrayLiteral("websocket"), Qt::CaseInsensitive) == 0)
                         return;
                     responder.write(QByteArrayLiteral("the push channel takes WebSocket connections"),
                                     "text/plain", QHttpServerResponder::StatusCode::BadRequest);
                 });
    m_http.route(QStringLiteral("/push/register"),
                 [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                     const JsonObject body = bodyOf(request);
                     // Each register call first sweeps out expired registrations, closing their
                     // sockets and dropping their backlogs, before a new one is added.
                     for (const QString &expired : m_service.expireUnusedPushRegistrations())
                         closeRegistration(expired);
                     const std::optional<SandboxService::PushRegistration> registration =
                         m_service.registerPushKit(body.value(QStringLiteral("app_key")).toString());
                     // When the service yields no registration for the app key, the kit gets 403
                     // and nothing is logged.
                     if (!registration) {
                         answer(responder, 403, {{QStringLiteral("error"), JsonValue(QStringLiteral("unknown push key"))}});
                         return;
                     }
                     m_service.log(QStringLiteral("push channel: a push kit registered"));
                     answer(responder, 200,
                            {{QStringLiteral("registration_id"), JsonValue(registration->id)},
                             {QStringLiteral("secret"), JsonValue(registration->secret)}});
                 });
    m_http.route(QStringLiteral("/push/unregister"),
                 [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                     const JsonObject body = bodyOf(request);
                     const QString id = body.value(QStringLiteral("registration_id")).toString();
                     // Id and secret must both match. Sockets are closed and the backlog cleared
                     // only after the service has dropped the registration.
                     if (!m_service.dropPushRegistration(id, body.value(QStringLiteral("secret")).toString())) {
                         answer(responder, 403, {{QStringLiteral("error"), JsonValue(QStringLiteral("unknown registration"))}});
                         return;
                     }
                     closeRegistration(id);
                     answer(responder, 200, {{QStringLiteral("ok"), JsonValue(true)}});
                 });
    // The WebSocket answers a client's pings itself, and nothing tells of it; so the queues are looked
    // at whenever the event loop is about to wait or has woken, and a turn of the loop in between reads
    // at most a read buffer (MaxQueuedBytes) from a socket.
    if (QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance(thread())) {
        // Both signals are used so the check runs before the loop sleeps and again as soon as it
        // wakes.
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &SandboxPushChannel::closeOverfull);
        connect(loop, &QAbstractEventDispatcher::awake, this, &SandboxPushChannel::closeOverfull);
    }
    // setPingInterval calls start again, which replaces this period and restarts the count.
    m_ping.setInterval(DefaultPingMs);
    connect(&m_ping, &QTimer::timeout, this, &SandboxPushChannel::pingAll);
    m_ping.start();
}

SandboxPushChannel::~SandboxPushChannel()
{
    // Only the signal links are cut here, so a socket's disconnected signal cannot call drop on a
    // channel being destroyed; the sockets go with m_connections.
    for (const std::unique_ptr<Connection> &connection : m_connections)
        connection->socket->disconnect(this);
}

void SandboxPushChannel::setPingInterval(int ms)
{
    // start(ms) sets the interval and restarts the timer, so the next ping is a full ms away.
    m_ping.start(ms);
}

void SandboxPushChannel::takeConnections()
{
    while (m_http.hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = m_http.nextPendingWebSocketConnection();
        if (!socket)
            continue;
        // The channel only speaks; a client sends control frames alone, none of them long.
        socket->setMaxAllowedIncomingFrameSize(MaxIncomingBytes);
        socket->setMaxAllowedIncomingMessageSize(MaxIncomingBytes);
        // The WebSocket answers each ping it reads; reading no more than the output cap at a time
        // keeps what one read can add to the queue within the cap as well.
        socket->setReadBufferSize(MaxQueuedBytes);
        const QUrl url = socket->requestUrl();
        const QUrlQuery query(url);
        const QString id = query.queryItemValue(QStringLiteral("registration_id"));
        // Requests on any other path, and a missing id or one over 200 characters, are refused
        // before the service is asked.
        if (url.path() != QLatin1String("/push") || id.isEmpty() || id.size() > 200) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown channel"));
            continue;
        }
        const QByteArray authorization = socket->request().rawHeader("Authorization");
        const QByteArray secret =
            authorization.startsWith("Bearer ") ? authorization.mid(7).trimmed() : QByteArray();
        if (!m_service.pushRegistrationHolds(id, QString::fromLatin1(secret))) {
            m_service.log(QStringLiteral("push channel: a socket without its registration's secret closed"));
            socket->close(QWebSocketProtocol::CloseCode(CloseUnauthorized), QStringLiteral("not authorised"));
            continue;
        }
        // A kit that opens its socket again supersedes its oldest ones.
        int sameRegistration = 0;
        for (const std::unique_ptr<Connection> &connection : m_connections)
            sameRegistration += connection->registrationId == id ? 1 : 0;
        // m_connections is in arrival order, so the first match is the oldest. With a limit of 4
        // and 4 open, one is removed, leaving 3 plus the new socket.
        for (auto it = m_connections.begin(); it != m_connections.end() &&
                                              sameRegistration >= MaxSocketsPerRegistration;) {
            if ((*it)->registrationId != id) {
                ++it;
                continue;
            }
            QWebSocket *old = (*it)->socket.get();
            old->disconnect(this);
            // The link to the channel is cut before the abort, so drop never runs for a socket
            // this loop is already erasing.
            old->abort();
            (*it)->socket.release()->deleteLater();
            it = m_connections.erase(it);
            --sameRegistration;
        }
        // The new socket is not yet in m_connections, so makeRoom counts only sockets already
        // held.
        if (!makeRoom(id)) {
            socket->close(QWebSocketProtocol::CloseCode(CloseTryAgainLater),
                          QStringLiteral("too many connections"));
            continue;
        }

        QWebSocket *raw = socket.get();
        // When the client closes or the link breaks, drop is what takes the socket out of
        // m_connections.
        connect(raw, &QWebSocket::disconnected, this, [this, raw] { drop(raw); });
        const auto refuseData = [raw] {
            raw->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported,
                       QStringLiteral("the push channel takes no messages"));
        };
        // Any text or binary frame closes the socket, since clients may send only control frames.
        connect(raw, &QWebSocket::textFrameReceived, this, refuseData);
        connect(raw, &QWebSocket::binaryFrameReceived, this, refuseData);
        auto connection = std::make_unique<Connection>();
        connection->socket = std::move(socket);
        connection->registrationId = id;
        // The Connection is heap-allocated, so this pointer stays valid after the unique_ptr moves
        // into m_connections; the link ends when the socket is deleted.
        connect(raw, &QWebSocket::pong, this, [connection = connection.get()] { connection->pingAnswered = true; });
        // The reference is taken before the move, because connection is empty afterwards.
        Connection &added = *connection;
        m_connections.push_back(std::move(connection));
        m_service.log(QStringLiteral("push channel: a client connected"));

        // The notices it missed while no socket was open.
        const auto backlog = m_backlog.find(id);
        if (backlog == m_backlog.end())
            continue;
        // Trimming first keeps notices older than BacklogSeconds from being replayed.
        trimBacklog(*backlog);
        bool afterGiven = false;
        const quint64 after = query.queryItemValue(QStringLiteral("after")).toULongLong(&afterGiven);
        for (Kept &kept : *backlog) {
            // A missing or non-numeric "after" leaves afterGiven false. With after=5 and kept seqs
            // 4, 5, 6 and 7, only 6 and 7 are sent, even if delivered before; without it, only
            // undelivered ones go.
            if (afterGiven ? kept.seq <= after : kept.delivered)
                continue;
            // A failed write means the socket was aborted for a full queue, so the replay stops
            // there.
            if (!write(added, kept.text))
                break;
            // Marked delivered so that a later socket opened without "after" skips this notice.
            kept.delivered = true;
        }
    }
}

// Runs from the socket's own disconnected signal, so the socket goes to deleteLater and is not
// destroyed while it is still emitting.
void SandboxPushChannel::drop(QWebSocket *socket)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if ((*it)->socket.get() == socket) {
            (*it)->socket->disconnect(this);
            (*it)->socket.release()->deleteLater();
            m_connections.erase(it);
            return;
        }
    }
}

bool SandboxPushChannel::makeRoom(const QString &id)
{
    // Anyone holding the push key can register and keep sockets open; only a signed-in shop's session
    // binds a registration. The others keep to a share of the channel and give way to a bound one.
    const QSet<QString> signedIn = m_service.signedInPushRegistrations();
    const auto unbound = [&signedIn](const std::unique_ptr<Connection> &connection) {
        return !signedIn.contains(connection->registrationId);
    };
    const SandboxOptions &options = m_service.options();
    // Example: with pushSockets 10 and pushUnboundSockets 3, an unbound registration gets in only
    // while fewer than 3 unbound and fewer than 10 sockets are open; it never evicts.
    if (!signedIn.contains(id))
        return std::count_if(m_connections.begin(), m_connections.end(), unbound) <
                   options.pushUnboundSockets &&
               int(m_connections.size()) < options.pushSockets;
    if (int(m_connections.size()) < options.pushSockets)
        return true;
    // Because connections are appended, the first unbound one found is the oldest.
    auto oldest = std::find_if(m_connections.begin(), m_connections.end(), unbound);
    if (oldest == m_connections.end()) {
        // Full of signed-in shops' sockets, each shop's on the one registration it bound last: a shop
        // that holds none takes the place of the oldest socket of a shop that holds more than one, so
        // that shutting shops out takes as many of them as the channel has sockets.
        QHash<QString, int> held;
        for (const std::unique_ptr<Connection> &connection : m_connections)
            ++held[connection->registrationId];
        // A shop that already holds a socket evicts nobody here. With room for 4, A holding 3 and
        // B holding 1, a new shop C takes A's oldest place, and B's second socket is refused.
        if (held.value(id) == 0)
            oldest = std::find_if(m_connections.begin(), m_connections.end(),
                                  [&held](const std::unique_ptr<Connection> &connection) {
                                      return held.value(connection->registrationId) > 1;
                                  });
    }
    if (oldest == m_connections.end())
        return false;
    (*oldest)->socket->disconnect(this);
    (*oldest)->socket->close(QWebSocketProtocol::CloseCode(CloseTryAgainLater),
                             QStringLiteral("room for a signed-in shop"));
    (*oldest)->socket.release()->deleteLater();
    m_connections.erase(oldest);
    return true;
}

void SandboxPushChannel::closeRegistration(const QString &id)
{
    // The backlog goes along with the sockets, because the registration will not be served again.
    m_backlog.remove(id);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if ((*it)->registrationId != id) {
            ++it;
            continue;
        }
        (*it)->socket->disconnect(this);
        (*it)->socket->close(QWebSocketProtocol::CloseCode(CloseUnauthorized), QStringLiteral("unregistered"));
        (*it)->socket.release()->deleteLater();
        it = m_connections.erase(it);
    }
}

bool SandboxPushChannel::write(Connection &connection, const QString &text)
{
    QWebSocket *socket = connection.socket.get();
    // The check comes before sending, so one message can still push the queue past the cap;
    // closeOverfull catches that on the next turn of the loop.
    if (closeIfOverfull(*socket))
        return false;
    socket->sendTextMessage(text);
    return true;
}

bool SandboxPushChannel::closeIfOverfull(QWebSocket &socket)
{
    // A reader that does not read gets no more: its socket closes once the queue is full.
    if (socket.bytesToWrite() <= MaxQueuedBytes)
        return false;
    m_service.log(QStringLiteral("push channel: a client that does not read closed"));
    socket.abort();
    return true;
}

void SandboxPushChannel::closeOverfull()
{
    // Sockets are gathered first, so aborting one cannot change m_connections while it is being
    // walked.
    std::vector<QWebSocket *> overfull;
    for (const std::unique_ptr<Connection> &connection : m_connections)
        if (connection->socket->bytesToWrite() > MaxQueuedBytes)
            overfull.push_back(connection->socket.get());
    for (QWebSocket *socket : overfull)
        closeIfOverfull(*socket);
}

void SandboxPushChannel::pingAll()
{
    std::vector<QWebSocket *> stale;
    for (const std::unique_ptr<Connection> &connection : m_connections) {
        QWebSocket *socket = connection->socket.get();
        // A ping sent on the previous tick that has had no pong by this one marks the socket
        // stale; with 20 s between ticks, a client has that long to answer.
        if (!connection->pingAnswered) {
            stale.push_back(socket);
            continue;
        }
        connection->pingAnswered = false;
        socket->ping();
    }
    // Aborts happen after the walk, for the same reason as in closeOverfull.
    for (QWebSocket *socket : stale)
        socket->abort();
}

void SandboxPushChannel::trimBacklog(std::deque<Kept> &kept) const
{
    // Example: at 1000 s and BacklogSeconds 300, entries with at below 700 go; entries beyond the
    // 100 newest go as well, from the front.
    const qint64 oldest = m_service.now().toSecsSinceEpoch() - BacklogSeconds;
    while (!kept.empty() && (kept.front().at < oldest || int(kept.size()) > BacklogNotices))
        kept.pop_front();
}

int SandboxPushChannel::sendText(qint64 shopId, const QString &text)
{
    // A shop with no bound registration gets nothing, and no backlog is kept for it.
    const QString id = m_service.pushRegistrationOf(shopId);
    if (id.isEmpty())
        return 0;
    // Sockets are collected first and each is looked up again before writing, since a write that
    // aborts one may remove entries from m_connections.
    std::vector<QWebSocket *> open;
    for (const std::unique_ptr<Connection> &connection : m_connections)
        if (connection->registrationId == id && connection->socket->isValid())
            open.push_back(connection->socket.get());
    int sent = 0;
    for (QWebSocket *socket : open) {
        for (const std::unique_ptr<Connection> &connection : m_connections) {
            if (connection->socket.get() == socket && write(*connection, text)) {
                ++sent;
                break;
            }
        }
    }
    return sent;
}

int SandboxPushChannel::notifyShop(qint64 shopId, const JsonObject &notice)
{
    const QString id = m_service.pushRegistrationOf(shopId);
    if (id.isEmpty())
        return 0;
    const std::optional<QString> noticeText = QvJsonUtility::jsonValueFromObject(JsonValue(notice));
    if (!noticeText)
        return 0;
    // The number is drawn before serialisation, so a message that fails to serialise leaves a gap
    // in the sequence.
    const quint64 seq = m_service.nextNoticeSeq();
    // The notice goes in as a JSON string, not a nested object, so clients parse content a second
    // time.
    JsonObject message{{QStringLiteral("content"), JsonValue(*noticeText)}};
    message.insert(QStringLiteral("seq"), JsonValue(qint64(seq)));
    const std::optional<QString> text = QvJsonUtility::jsonValueFromObject(JsonValue(message));
    if (!text)
        return 0;
    const int sent = sendText(shopId, *text);
    std::deque<Kept> &backlog = m_backlog[id];
    // The notice is kept even when no socket got it; delivered records whether any did.
    backlog.push_back({seq, m_service.now().toSecsSinceEpoch(), *text, sent > 0});
    trimBacklog(backlog);
    return sent;
}

namespace {

// A WebSocket does not show its TCP socket; the two ends of the connection name it.
bool sameConnection(const QWebSocket &webSocket, const QTcpSocket &socket)
{
    // Peer port, local port and peer address are compared; the local address is not.
    return webSocket.peerPort() == socket.peerPort() && webSocket.localPort() == socket.localPort() &&
           webSocket.peerAddress() == socket.peerAddress();
}

} // namespace

bool SandboxPushChannel::carries(const QTcpSocket *socket) const
{
    // A linear scan over every open connection, done on each call.
    for (const std::unique_ptr<Connection> &connection : m_connections)
        if (sameConnection(*connection->socket, *socket))
            return true;
    return false;
}
