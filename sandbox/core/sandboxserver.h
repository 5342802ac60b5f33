#pragma once

#include "sandboxservice.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <list>
#include <memory>

class QTcpSocket;
class QTimer;
class SandboxPushChannel;

// The sandbox service on 127.0.0.1: "/rest" for the service methods and, when started with
// options.sim, the control paths under "/sim/" that tests use to script faults, delays and held
// answers and to move the service's state on (see sandboxserver.cpp for the list). Without sim those
// paths do not exist (404).
//
// It also plays the wallet's far end: POST /wallet/pay {"order": "<order text of pay.add>",
// "wallet_sign": "<its signature with the wallet's key>"} pays the order's pending wallet payment, as
// the shop's approval in the wallet app does, once the wallet's signature, the service's signature in
// the order, its number and its amount check out. Answers {"resultStatus":"9000","out_trade_no":..},
// or 400 with "resultStatus" "4000" and a "memo".
//
// Other far ends (the map vendor's geocoding paths, the push channel) add their paths with addRoute().
class SandboxServer : public QObject
{
    Q_OBJECT
public:
    static inline const QString WalletPayPath = QStringLiteral("/wallet/pay");

    explicit SandboxServer(SandboxOptions options, QObject *parent = nullptr);
    ~SandboxServer() override;

    // Opens the database and listens on 127.0.0.1:port (0 picks a free port). Gives the bound port,
    // or 0 when the database cannot be opened or the port cannot be bound (see errorText()).
    quint16 start(quint16 port);
    quint16 port() const { return m_port; }
    QString errorText() const { return m_error; }
    QUrl endpoint() const;

    SandboxService &service() { return *m_service; }
    // The push service's far end (WebSockets on "/push").
    SandboxPushChannel &pushChannel() { return *m_push; }

    // A path for another far end. The handler answers through the responder, now or later.
    using RouteHandler =
        std::function<void(const QHttpServerRequest &request, QHttpServerResponder &&responder)>;
    void addRoute(const QString &path, RouteHandler handler);
    QHttpServer &http() { return m_http; }

    // Answers kept back by /sim/hold.
    int heldCount() const;

private:
    struct Pending;
    struct Fault;

    void routeRest(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void routeWalletPay(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void addSimRoutes();
    void simRoute(const QString &path,
                  std::function<QByteArray(const JsonObject &body, int *status)> handler);
    QByteArray simState() const;

    static void answer(QHttpServerResponder &&responder, int status, const QByteArray &body,
                       const QByteArray &contentType);
    void release(Pending &pending);
    // Whether an answer for the connection is still kept back (delayed or held).
    bool owesAnswer(const QTcpSocket *socket) const;
    std::optional<Fault> takeFault(QList<Fault> &faults, const QString &method);

    std::unique_ptr<SandboxService> m_service;
    QHttpServer m_http;
    std::unique_ptr<SandboxPushChannel> m_push;
    quint16 m_port = 0;
    QString m_error;

    QList<Fault> m_failures;
    QList<Fault> m_delays;
    QList<Fault> m_holds;
    std::list<Pending> m_pending;
    quint64 m_nextPendingId = 1;

    struct LoggedCall
    {
        QString method;
        qint64 errcode;
    };
    QList<LoggedCall> m_calls;
};
