#pragma once

#include "jsonvalue.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

class QHttpServer;
class QTcpSocket;
class QWebSocket;
class SandboxService;

// The far end of the push service.
//
// A push kit first registers: POST /push/register {"app_key": "<push application key>"} answers
// {"registration_id": ID, "secret": SECRET}, both random; POST /push/unregister {"registration_id",
// "secret"} forgets the registration and its shop. The kit then keeps a WebSocket open at
// "/push?registration_id=ID" with the header "Authorization: Bearer SECRET"; a socket without the
// registration's secret is closed at once (code 4401). A shop's notices go, as in-app messages
// ({"content": "<notice JSON>", "seq": N}), to the sockets of the registration that a session of the
// shop bound ("shop.login", "shop.upload_push_token"). A bound registration serves that shop alone
// until it is unregistered, so its kept notices are that shop's.
//
// The channel keeps at most SandboxOptions::pushSockets sockets. Those of registrations that serve no
// signed-in shop (a shop is served by the registration it bound last) keep to pushUnboundSockets of
// them, and the oldest of them makes way for a signed-in shop's socket when the channel is full (code
// 1013); failing those, a signed-in shop that holds no socket takes the place of the oldest socket of
// a shop that holds more than one. A registration that no shop bound is forgotten after
// pushUnusedRegistrationSeconds, its sockets closed with 4401.
//
// Each registration's notices of the last BacklogSeconds are kept: a socket that opens with
// "&after=N" gets those after N, one without it those that no socket of the registration got yet.
// The numbers go on growing when the sandbox starts again on the same database.
//
// The channel only speaks: a client's data frame, a frame or message over MaxIncomingBytes, or output
// the client does not read beyond MaxQueuedBytes (notices, pings, the WebSocket's answers to the
// client's pings) closes its socket. The sockets are pinged every pingIntervalMs, and one that has
// not answered the ping before is closed.
class SandboxPushChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxIncomingBytes = 4 * 1024;
    static constexpr qint64 MaxQueuedBytes = 64 * 1024;
    static constexpr int MaxSocketsPerRegistration = 4;
    static constexpr qint64 BacklogSeconds = 5 * 60;
    static constexpr int BacklogNotices = 100;
    // Close code for a socket whose registration is unknown or whose secret is wrong.
    static constexpr int CloseUnauthorized = 4401;
    // Close code for a socket the channel has no room for.
    static constexpr int CloseTryAgainLater = 1013;

    SandboxPushChannel(QHttpServer &http, SandboxService &service, QObject *parent = nullptr);
    ~SandboxPushChannel() override;

    // Sends the notice to the shop's connections, keeping it for a socket that opens later; how many
    // got it now.
    int notifyShop(qint64 shopId, const JsonObject &notice);
    // Sends a text as it is (tests: a notice the kit cannot read); how many got it.
    int sendText(qint64 shopId, const QString &text);
    // Whether the TCP connection carries one of the channel's WebSockets (it is never idle).
    bool carries(const QTcpSocket *socket) const;
    int connectionCount() const { return int(m_connections.size()); }

    void setPingInterval(int ms);
    int pingInterval() const { return m_ping.interval(); }

private:
    struct Connection;
    struct Kept
    {
        quint64 seq = 0;
        qint64 at = 0; // seconds since the epoch
        QString text;
        bool delivered = false;
    };

    void takeConnections();
    void drop(QWebSocket *socket);
    void closeRegistration(const QString &id);
    // Whether a socket of the registration may be added. When the channel is full, a signed-in shop's
    // socket takes the place of the oldest socket of a registration that serves no signed-in shop,
    // or, when the shop holds none, of the oldest socket of a shop that holds more than one.
    bool makeRoom(const QString &id);
    void pingAll();
    // Writes the text on the socket; false (and the socket closed) when its queue is full.
    bool write(Connection &connection, const QString &text);
    // Aborts the socket when its unsent output is over MaxQueuedBytes; whether it did.
    bool closeIfOverfull(QWebSocket &socket);
    void closeOverfull();
    void trimBacklog(std::deque<Kept> &kept) const;

    QHttpServer &m_http;
    SandboxService &m_service;
    std::vector<std::unique_ptr<Connection>> m_connections;
    QHash<QString, std::deque<Kept>> m_backlog; // by registration id
    QTimer m_ping;
};
