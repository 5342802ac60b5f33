#include "pushchannel.h"

#include "qvjsonutility.h"
#include "sandboxservice.h"

#include <QHttpServer>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

struct SandboxPushChannel::Connection
{
    std::unique_ptr<QWebSocket> socket;
    QString registrationId;
    QPointer<QTcpSocket> tcp;
};

SandboxPushChannel::SandboxPushChannel(QHttpServer &http, SandboxService &service, QObject *parent)
    : QObject(parent), m_http(http), m_service(service)
{
    connect(&m_http, &QAbstractHttpServer::newWebSocketConnection, this,
            &SandboxPushChannel::takeConnections);
    // The HTTP server hands a WebSocket request on only when a route has taken it; the route answers
    // plain HTTP requests itself.
    m_http.route(QStringLiteral("/push"),
                 [](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                     if (request.value(QByteArrayLiteral("upgrade"))
                             .compare(QByteArrayLiteral("websocket"), Qt::CaseInsensitive) == 0)
                         return;
                     responder.write(QByteArrayLiteral("the push channel takes WebSocket connections"),
                                     "text/plain", QHttpServerResponder::StatusCode::BadRequest);
                 });
}

SandboxPushChannel::~SandboxPushChannel()
{
    for (const std::unique_ptr<Connection> &connection : m_connections)
        connection->socket->disconnect(this);
}

void SandboxPushChannel::takeConnections()
{
    while (m_http.hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = m_http.nextPendingWebSocketConnection();
        if (!socket)
            continue;
        const QUrl url = socket->requestUrl();
        const QString id = QUrlQuery(url).queryItemValue(QStringLiteral("registration_id"));
        if (url.path() != QLatin1String("/push") || id.isEmpty() || id.size() > 200) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown channel"));
            continue;
        }
        QWebSocket *raw = socket.get();
        connect(raw, &QWebSocket::disconnected, this, [this, raw] { drop(raw); });
        // The client only listens; anything it sends is ignored.
        auto connection = std::make_unique<Connection>();
        connection->tcp = raw->findChild<QTcpSocket *>();
        connection->socket = std::move(socket);
        connection->registrationId = id;
        m_connections.push_back(std::move(connection));
        m_service.log(QStringLiteral("push channel: a client connected"));
    }
}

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

int SandboxPushChannel::sendText(qint64 shopId, const QString &text)
{
    const QString id =
        m_service.db()
            .scalar(QStringLiteral("SELECT token FROM push_tokens WHERE shop_id = ?"), {shopId})
            .toString();
    if (id.isEmpty())
        return 0;
    int sent = 0;
    for (const std::unique_ptr<Connection> &connection : m_connections) {
        if (connection->registrationId == id && connection->socket->isValid()) {
            connection->socket->sendTextMessage(text);
            ++sent;
        }
    }
    return sent;
}

int SandboxPushChannel::notifyShop(qint64 shopId, const JsonObject &notice)
{
    const std::optional<QString> noticeText = QvJsonUtility::jsonValueFromObject(JsonValue(notice));
    if (!noticeText)
        return 0;
    const std::optional<QString> message = QvJsonUtility::jsonValueFromObject(
        JsonValue(JsonObject{{QStringLiteral("content"), JsonValue(*noticeText)}}));
    return message ? sendText(shopId, *message) : 0;
}

bool SandboxPushChannel::carries(const QTcpSocket *socket) const
{
    for (const std::unique_ptr<Connection> &connection : m_connections) {
        if (connection->tcp && connection->tcp.data() == socket)
            return true;
    }
    return false;
}
