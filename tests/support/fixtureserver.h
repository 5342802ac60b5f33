#pragma once

#include "jsonvalue.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>

#include <functional>

class QTcpSocket;
class QTcpServer;

// A scriptable HTTP/1.1 server on 127.0.0.1 for tests, built on a raw TCP server so that it can
// misbehave on purpose (drop the connection, stall, redirect, send any bytes).
//
// It listens on a free port as soon as it is made (check isListening()). Every request it reads
// completely (Content-Length bodies; chunked uploads are refused with 501) is recorded, then
// answered with the first Reply found in this order:
//   1. the queue of the request's service method (enqueue(method, reply)),
//   2. the handler of that method (onMethod),
//   3. the general queue (enqueue(reply)),
//   4. the default reply (setDefaultReply; initially 200 with envelope(null)).
// The service method is the "method" member of the posted body, which is the signed JSON object
// whose "params" member is itself a JSON text; both are decoded for routing and for assertions.
//
// Connections are kept alive; requests on one connection are answered one after the other.
// Everything runs on the thread that made the server (the test's main thread).
class FixtureServer : public QObject
{
    Q_OBJECT
public:
    using Header = QPair<QByteArray, QByteArray>;

    // One scripted answer, e.g. Reply(500, "<html>…"), Reply(200, body).held(),
    // Reply().dropped(Reply::MidBody), Reply(302).redirectedTo("/elsewhere").
    struct Reply
    {
        enum Drop
        {
            None,       // a complete answer
            BeforeHead, // the connection closes without a single byte of answer. An HTTP client
                        // may send the same request again by itself on a new connection (Qt does
                        // for a GET, and for a POST whose body it can rewind: QvOperation's for a
                        // read-only method, not for one that creates or moves something). Such a
                        // re-send (same bytes, within 2 seconds) is dropped as well and recorded
                        // with resentAfterDrop set, so one BeforeHead reply makes one failed
                        // request whatever the client
            MidBody,    // the head (with the full Content-Length) and half the body, then the connection
                        // closes; an empty body is padded so that something is still missing
        };

        int status = 200;
        QByteArray body;
        QList<Header> headers; // extra headers; Content-Length is always set by the server (right
                               // even for a dropped answer) unless closeDelimited
        int delayMs = 0;       // wait this long before answering
        Drop drop = None;
        // Answer with a redirect to this path or absolute URL (the Location header). The status is
        // used when it is a 3xx one, else 307 (which keeps the method and the body).
        QByteArray redirectTo;
        bool hold = false; // keep the answer back until releaseHeld()
        // Send no Content-Length: the body ends when the server closes the connection.
        bool closeDelimited = false;
        // After this answer the connection looks kept alive, but the next request that arrives on
        // it is not read: the server closes the connection at once, as a service that closes a
        // kept-alive connection just as the client sends its next request on it. Such a request is
        // not recorded; unreadCount() counts it.
        bool closeBeforeNext = false;

        Reply() = default;
        explicit Reply(int status, QByteArray body = {}) : status(status), body(std::move(body)) {}

        Reply &withHeader(const QByteArray &name, const QByteArray &value)
        {
            headers.append({name, value});
            return *this;
        }
        Reply &delayed(int ms)
        {
            delayMs = ms;
            return *this;
        }
        Reply &dropped(Drop how)
        {
            drop = how;
            return *this;
        }
        Reply &redirectedTo(const QByteArray &location)
        {
            redirectTo = location;
            return *this;
        }
        Reply &held()
        {
            hold = true;
            return *this;
        }
        Reply &endedByClose()
        {
            closeDelimited = true;
            return *this;
        }
        Reply &closedBeforeNextRequest()
        {
            closeBeforeNext = true;
            return *this;
        }
    };

    // One request as it arrived.
    struct ReceivedRequest
    {
        QByteArray method;            // "POST", "GET", ...
        QByteArray path;              // the request target, e.g. "/rest"
        QList<Header> headers;        // in arrival order, names as sent
        QByteArray body;              // the raw body bytes
        bool resentAfterDrop = false; // a client's own re-send of a request dropped BeforeHead

        bool bodyIsObject = false; // the body reads as a JSON object
        JsonObject json;           // the body read as JSON (empty when it is not an object)
        QString serviceMethod;     // json["method"] when it is a text
        QString paramsText;        // json["params"] when it is a text, exactly as sent
        bool paramsIsObject = false;
        JsonObject params; // paramsText read as JSON (empty when it is not an object)

        // The first header of that name (case-insensitive), or a null array.
        QByteArray header(const QByteArray &name) const;
    };

    using Handler = std::function<Reply(const ReceivedRequest &)>;

    explicit FixtureServer(QObject *parent = nullptr);
    ~FixtureServer() override;

    bool isListening() const;
    quint16 port() const;
    // http://127.0.0.1:PORT/rest by default (https once useTls() has been called).
    QUrl url(const QString &path = QStringLiteral("/rest")) const;

    // Serve TLS from now on with this certificate and key (new connections only).
    void useTls(const QSslCertificate &certificate, const QSslKey &key);

    // Scripting.
    void enqueue(const Reply &reply);
    void enqueue(const QString &serviceMethod, const Reply &reply);
    void onMethod(const QString &serviceMethod, Handler handler);
    void setDefaultReply(const Reply &reply);
    qsizetype queuedCount() const; // replies still waiting in the general and per-method queues

    // {"errcode":10000,"message":"","data":...} (data left out when it is Undefined; no "_success").
    static QByteArray envelope(const JsonValue &data, int errcode = 10000, const QString &message = {});
    // A 200 reply carrying envelope(data, errcode, message).
    static Reply envelopeReply(const JsonValue &data, int errcode = 10000, const QString &message = {});

    // Recording.
    QList<ReceivedRequest> received() const { return m_received; }
    qsizetype receivedCount() const { return m_received.size(); }
    const ReceivedRequest &lastReceived() const { return m_received.constLast(); }
    void clearReceived() { m_received.clear(); }
    // Spins the event loop until at least n requests have arrived in all; false on time-out.
    bool waitForRequests(qsizetype n, int timeoutMs = 15000);

    // Held answers, in the order their requests arrived.
    qsizetype heldCount() const { return m_held.size(); }
    // Sends every held answer, in arrival order.
    void releaseHeld();
    // Sends one held answer (index into the current held list), so that answers can be reordered.
    void releaseHeld(qsizetype index);

    // The number of TCP connections accepted so far.
    int connectionCount() const { return m_connectionCount; }
    // Requests that arrived on a connection closed by closedBeforeNextRequest(), never read.
    int unreadCount() const { return m_unreadCount; }
    // The number of connections open now: accepted, and closed by neither side yet.
    int openConnectionCount() const { return int(m_connections.size()); }

signals:
    void requestReceived(int index);

private:
    struct Connection
    {
        QByteArray input;
        bool busy = false;         // an answer to the current request is still to be sent
        bool closeOnInput = false; // the next bytes close the connection unread
    };
    struct Pending
    {
        QPointer<QTcpSocket> socket;
        Reply reply;
        bool keepAlive = true;
        QByteArray signature; // method, target and body, to recognise the client's re-send (empty for
                              // that re-send itself)
    };
    struct DroppedRequest
    {
        QByteArray signature;
        qint64 droppedAtMs = 0;
    };

    void onNewConnection();
    void readFrom(QTcpSocket *socket);
    Reply chooseReply(const ReceivedRequest &request);
    void send(const Pending &pending);
    void answerBadRequest(QTcpSocket *socket, int status);
    bool takeDroppedSignature(const QByteArray &signature);

    QTcpServer *m_listener = nullptr;
    bool m_tls = false;
    QHash<QTcpSocket *, Connection> m_connections;
    QList<Reply> m_queue;
    QHash<QString, QList<Reply>> m_methodQueues;
    QHash<QString, Handler> m_handlers;
    Reply m_defaultReply;
    QList<ReceivedRequest> m_received;
    QList<Pending> m_held;
    QList<DroppedRequest> m_droppedBeforeHead;
    int m_connectionCount = 0;
    int m_unreadCount = 0;
    QElapsedTimer m_clock;
};
