#pragma once

#include "jsonvalue.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QHttpServer;
class QTcpSocket;
class QWebSocket;
class SandboxService;

// The far end of the push service: a client's push kit keeps a WebSocket open on the sandbox's port
// at "/push?registration_id=ID". A shop's notices go, as in-app messages ({"content": "<notice
// JSON>"}), to every connection whose id is the one the shop gave with "shop.upload_push_token" or
// "shop.login". A notice for a shop without a connection is dropped, as the push service drops
// messages for devices that are away.
class SandboxPushChannel : public QObject
{
    Q_OBJECT
public:
    SandboxPushChannel(QHttpServer &http, SandboxService &service, QObject *parent = nullptr);
    ~SandboxPushChannel() override;

    // Sends the notice to the shop's connections; how many got it.
    int notifyShop(qint64 shopId, const JsonObject &notice);
    // Sends a text as it is (tests: a notice the kit cannot read); how many got it.
    int sendText(qint64 shopId, const QString &text);
    // Whether the TCP connection carries one of the channel's WebSockets (it is never idle).
    bool carries(const QTcpSocket *socket) const;
    int connectionCount() const { return int(m_connections.size()); }

private:
    struct Connection;
    void takeConnections();
    void drop(QWebSocket *socket);

    QHttpServer &m_http;
    SandboxService &m_service;
    std::vector<std::unique_ptr<Connection>> m_connections;
};
