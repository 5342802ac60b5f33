#include "sandboxserver.h"

#include "geocoder.h"
#include "pushchannel.h"

#include "qvjsonutility.h"

#include <QHostAddress>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTimer>

// Control paths with --sim (POST with a JSON object body unless noted; every answer is JSON):
//   /sim/fail            {method?, errcode, message?} the next call answers with that envelope;
//                        {method?, status, body?} with that HTTP status and body;
//                        {method?, data_false: true} with success and "data" false. "count" repeats it.
//   /sim/delay           {method?, delay_ms, count?} the next answers wait that long.
//   /sim/hold            {method?, count?} the next answers are kept back until released.
//   /sim/release         {id?, method?} sends the held answers (one, one method's, or all) in order.
//   /sim/expire_session  {shop_id?, shop_session?} expires one session, a shop's, or every session.
//   /sim/sign_in_elsewhere {shop_id?} the shop's sessions answer 20027 from now on (default: demo shop).
//   /sim/advance_order   {order_id, order_status?} moves an order on by one state or to the given one.
//   /sim/pay             {pay_sn | prepay_id, outcome: "paid" | "failed", delay_ms?} settles a payment.
//   /sim/message         {shop_id?, title, content} writes a message for the shop (its notice is pushed).
//   /sim/push_text       {shop_id?, text} sends the text as it is on the shop's push connections.
//   /sim/reset           {} wipes the database and writes the demo data again; drops scripted faults.
//   /sim/state           GET: shops, payments, withdrawals, advice, push tokens, captchas (with their
//                        codes), sessions (without tokens), held answers and the calls made so far.
// A method of "" or none matches every service method.

namespace {

// m_calls keeps at most this many entries; each call beyond that drops the oldest.
constexpr int MaxLoggedCalls = 500;

// Falls back to "{}" when the object cannot be written as JSON.
QByteArray writeJson(const JsonObject &object)
{
    return QvJsonUtility::jsonValueFromObject(JsonValue(object)).value_or(QStringLiteral("{}")).toUtf8();
}

// Sets 400; callers that need 405 or 500 overwrite the status after calling this.
QByteArray simError(int *status, const QString &text)
{
    *status = 400;
    return writeJson(JsonObject{{QStringLiteral("error"), JsonValue(text)}});
}

QByteArray simOk(JsonObject extra = {})
{
    JsonObject answer{{QStringLiteral("ok"), JsonValue(true)}};
    for (const auto &[key, value] : extra)
        answer.insert(key, value);
    return writeJson(answer);
}

// Missing or null gives the fallback; any other value is clamped to 0..86400000, a day in
// milliseconds, so delay_ms -5 becomes 0 and a status of 1000 stays 1000.
int intOf(const JsonValue &value, int fallback)
{
    if (value.isUndefined() || value.isNull())
        return fallback;
    return int(std::clamp<qint64>(value.intReading(), 0, 24 * 3600 * 1000));
}

const QByteArray JsonType = QByteArrayLiteral("application/json; charset=utf-8");

} // namespace

// One scripted fault; kind decides which of the following fields apply.
struct SandboxServer::Fault
{
    enum Kind
    {
        Envelope,
        Http,
        DataFalse,
        Delay,
        Hold
    };
    Kind kind = Envelope;
    QString method;
    qint64 errcode = 0;
    QString message;
    int status = 0;
    QByteArray body;
    int delayMs = 0;
    // Decremented by takeFault each time the fault is used; the fault is removed when it reaches
    // 0.
    int remaining = 1;
};

// An answer already computed but not yet written. The responder is moved into a unique_ptr so it
// outlives the route handler; socket is a QPointer, null once the connection is destroyed.
struct SandboxServer::Pending
{
    // Taken from m_nextPendingId; /sim/release and the delay timer find entries by it.
    quint64 id = 0;
    QString method;
    QPointer<QTcpSocket> socket;
    std::unique_ptr<QHttpServerResponder> responder;
    int status = 200;
    QByteArray body;
    QByteArray contentType;
    std::unique_ptr<QTimer> timer; // a delayed answer; none for a held one
};

SandboxServer::SandboxServer(SandboxOptions options, QObject *parent)
    : QObject(parent), m_service(std::make_unique<SandboxService>(std::move(options)))
{
    m_http.route(QStringLiteral("/rest"),
                 [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                     routeRest(request, std::move(responder));
                 });
    SandboxGeocoder::install(*this, m_service->options().config);
    m_http.route(WalletPayPath, [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        routeWalletPay(request, std::move(responder));
    });
    // The push channel exists before the notice sink is set, since the sink calls into m_push.
    m_push = std::make_unique<SandboxPushChannel>(m_http, *m_service);
    m_service->setNoticeSink(
        [this](qint64 shopId, const JsonObject &notice) { m_push->notifyShop(shopId, notice); });
    // Control routes exist only with the sim option; otherwise no /sim/ path is routed.
    if (m_service->options().sim)
        addSimRoutes();
}

SandboxServer::~SandboxServer()
{
    // Cleared first so that nothing the service does during teardown reaches the push channel
    // being destroyed.
    m_service->setNoticeSink(nullptr);
    // Answers still waiting go out as failures while their connections are alive.
    for (Pending &pending : m_pending) {
        // Destroying the timer keeps its timeout from releasing the entry while this loop writes
        // it.
        pending.timer.reset();
        if (pending.socket)
            pending.responder->write(QByteArrayLiteral("sandbox stopped"), "text/plain",
                                     QHttpServerResponder::StatusCode::ServiceUnavailable);
    }
    m_pending.clear();
}

quint16 SandboxServer::start(quint16 port)
{
    QString error;
    // The database opens before listening, so no request arrives before the tables exist; on
    // failure 0 is returned and m_error says why.
    if (!m_service->open(&error)) {
        m_error = QStringLiteral("cannot open the database: %1").arg(error);
        return 0;
    }
    // The HTTP server reads from a listening socket of ours, which guards every connection.
    auto *listener = new GuardedTcpServer(
        m_service->options().connections, [this](const QTcpSocket *socket) { return owesAnswer(socket); },
        [this](const QString &line) { m_service->log(line); }, &m_http);
    // Binds only the loopback address; a port of 0 lets the system choose one, which serverPort()
    // then reports.
    if (!listener->listen(QHostAddress::LocalHost, port)) {
        m_error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(listener->errorString());
        // The listener was never bound to m_http, so it is deleted here.
        delete listener;
        return 0;
    }
    m_http.bind(listener);
    // The port actually bound is handed to the service and returned; 0 comes back only on failure.
    m_port = listener->serverPort();
    m_service->setPort(m_port);
    return m_port;
}

QUrl SandboxServer::endpoint() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/rest").arg(m_port));
}

void SandboxServer::addRoute(const QString &path, RouteHandler handler)
{
    m_http.route(path, std::move(handler));
}

void SandboxServer::routeWalletPay(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    JsonObject answer;
    int status = 200;
    // A method other than POST, or a body that is not a JSON object, leaves order undefined, and
    // the payment is refused with "no order".
    const std::optional<JsonValue> body = request.method() == QHttpServerRequest::Method::Post
                                              ? QvJsonUtility::jsonValueFromUtf8(request.body())
                                              : std::nullopt;
    const JsonValue order = body && body->isObject() ? (*body)["order"] : JsonValue();
    const JsonValue walletSign = body && body->isObject() ? (*body)["wallet_sign"] : JsonValue();
    QString paySn;
    const std::optional<QString> error =
        order.isString() ? m_service->payWalletOrder(
                               order.text(), walletSign.isString() ? walletSign.text() : QString(), &paySn)
                         : QStringLiteral("no order");
    if (error) {
        m_service->log(QStringLiteral("wallet payment refused: %1").arg(*error));
        status = 400;
        answer.insert(QStringLiteral("resultStatus"), JsonValue(QStringLiteral("4000")));
        answer.insert(QStringLiteral("memo"), JsonValue(*error));
    } else {
        answer.insert(QStringLiteral("resultStatus"), JsonValue(QStringLiteral("9000")));
    }
    // pay_sn is added whenever payWalletOrder filled it, even when the payment was refused.
    if (!paySn.isEmpty())
        answer.insert(QStringLiteral("out_trade_no"), JsonValue(paySn));
    responder.write(writeJson(answer), JsonType, QHttpServerResponder::StatusCode(status));
}

bool SandboxServer::owesAnswer(const QTcpSocket *socket) const
{
    // A push channel's connection waits for notices, which is not being idle.
    if (m_push && m_push->carries(socket))
        return true;
    // A connection with a delayed or held answer still waiting also counts as awaited.
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [socket](const Pending &p) { return p.socket.data() == socket; });
}

int SandboxServer::heldCount() const
{
    int n = 0;
    for (const Pending &p : m_pending)
        n += p.timer ? 0 : 1;
    return n;
}

std::optional<SandboxServer::Fault> SandboxServer::takeFault(QList<Fault> &faults, const QString &method)
{
    // Returns the first fault in list order whose method is empty or equals method, so earlier
    // scripts win. The copy is taken before decrementing: a fault with count 3 is returned for
    // three calls, then removed.
    for (qsizetype i = 0; i < faults.size(); ++i) {
        Fault &f = faults[i];
        if (!f.method.isEmpty() && f.method != method)
            continue;
        Fault taken = f;
        if (--f.remaining <= 0)
            faults.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

void SandboxServer::routeRest(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    if (request.method() != QHttpServerRequest::Method::Post) {
        responder.write(QByteArrayLiteral("only POST is served here"), "text/plain",
                        QHttpServerResponder::StatusCode::MethodNotAllowed);
        return;
    }
    const QByteArray body = request.body();

    // Scripted faults are matched by the method the body names, before the service runs.
    QString method;
    // The body is parsed only while some fault is scripted. If it is not JSON or names no method,
    // method stays empty and only faults scripted without a method match.
    if (!m_failures.isEmpty() || !m_delays.isEmpty() || !m_holds.isEmpty()) {
        if (const std::optional<JsonValue> parsed = QvJsonUtility::jsonValueFromUtf8(body))
            method = (*parsed)["method"].toString();
    }

    int status = 200;
    QByteArray answerBody;
    QByteArray contentType = JsonType;
    // A failure fault answers in place of the service, which does not run; the call is still
    // logged, with the scripted errcode for an envelope fault and Success for the others.
    if (const std::optional<Fault> fault = takeFault(m_failures, method)) {
        if (fault->kind == Fault::Http) {
            status = fault->status;
            answerBody = fault->body;
            contentType = QByteArrayLiteral("text/html; charset=utf-8");
        } else if (fault->kind == Fault::DataFalse) {
            answerBody = SandboxService::envelope(MethodResult::ok(JsonValue(false)));
        } else {
            answerBody = SandboxService::envelope(MethodResult::fail(fault->errcode, fault->message));
        }
        m_calls.append({method, fault->kind == Fault::Envelope ? fault->errcode : ErrorCode::Success});
    } else {
        const SandboxService::Answer answer = m_service->handle(body);
        // The method the service read replaces the one parsed above, so holds and delays match
        // what the service saw.
        method = answer.method;
        answerBody = answer.body;
        status = answer.httpStatus;
        m_calls.append({answer.method, answer.errcode});
    }
    if (m_calls.size() > MaxLoggedCalls)
        m_calls.removeFirst();

    // A hold takes precedence: when one matches, no delay fault is consumed for this call.
    const std::optional<Fault> hold = takeFault(m_holds, method);
    const std::optional<Fault> delay = hold ? std::nullopt : takeFault(m_delays, method);
    if (!hold && !delay) {
        answer(std::move(responder), status, answerBody, contentType);
        return;
    }
    // The responder is moved into the entry, so this request is answered later by release() or the
    // destructor.
    Pending &pending = m_pending.emplace_back();
    pending.id = m_nextPendingId++;
    pending.method = method;
    pending.socket = responder.socket();
    pending.responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    pending.status = status;
    pending.body = answerBody;
    pending.contentType = contentType;
    if (delay) {
        pending.timer = std::make_unique<QTimer>();
        pending.timer->setSingleShot(true);
        const quint64 id = pending.id;
        // The timeout looks its entry up by id, holding no reference into m_pending, which may
        // have changed before it fires.
        connect(pending.timer.get(), &QTimer::timeout, this, [this, id] {
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                if (it->id == id) {
                    release(*it);
                    m_pending.erase(it);
                    return;
                }
            }
        });
        pending.timer->start(delay->delayMs);
    }
}

void SandboxServer::answer(QHttpServerResponder &&responder, int status, const QByteArray &body,
                           const QByteArray &contentType)
{
    responder.write(body, contentType, QHttpServerResponder::StatusCode(status));
}

// The caller removes the entry whether or not anything was written.
void SandboxServer::release(Pending &pending)
{
    // The client may have given up meanwhile; its connection is gone then.
    if (pending.socket)
        pending.responder->write(pending.body, pending.contentType,
                                 QHttpServerResponder::StatusCode(pending.status));
}

void SandboxServer::simRoute(const QString &path,
                             std::function<QByteArray(const JsonObject &, int *)> handler)
{
    // Every sim route answers JSON: 405 for methods other than POST, 400 when the body is not a
    // JSON object, 500 when the handler throws; an empty body counts as {}.
    m_http.route(path, [handler = std::move(handler)](const QHttpServerRequest &request,
                                                      QHttpServerResponder &&responder) {
        int status = 200;
        QByteArray body;
        if (request.method() != QHttpServerRequest::Method::Post) {
            body = simError(&status, QStringLiteral("use POST"));
            status = 405;
        } else {
            const QByteArray raw = request.body().trimmed();
            const std::optional<JsonValue> parsed = raw.isEmpty()
                                                        ? std::optional<JsonValue>(JsonValue(JsonObject()))
                                                        : QvJsonUtility::jsonValueFromUtf8(raw);
            if (!parsed || !parsed->isObject())
                body = simError(&status, QStringLiteral("the body must be a JSON object"));
            else {
                try {
                    body = handler(parsed->toObject(), &status);
                } catch (const std::exception &e) {
                    body = simError(&status, QString::fromUtf8(e.what()));
                    status = 500;
                }
            }
        }
        responder.write(body, JsonType, QHttpServerResponder::StatusCode(status));
    });
}

void SandboxServer::addSimRoutes()
{
    simRoute(QStringLiteral("/sim/fail"), [this](const JsonObject &body, int *status) {
        Fault f;
        f.method = body.value(QStringLiteral("method")).text();
        f.remaining = std::max(1, intOf(body.value(QStringLiteral("count")), 1));
        // status takes precedence over data_false, which takes precedence over errcode; an
        // envelope fault needs a nonzero errcode.
        if (body.contains(QStringLiteral("status"))) {
            f.kind = Fault::Http;
            f.status = intOf(body.value(QStringLiteral("status")), 500);
            // intOf only caps at a day in milliseconds, so values such as 0 or 1000 reach this
            // range check.
            if (f.status < 100 || f.status > 599)
                return simError(status, QStringLiteral("status must be an HTTP status"));
            f.body = body.value(QStringLiteral("body")).toString().toUtf8();
        } else if (body.value(QStringLiteral("data_false")).boolReading()) {
            f.kind = Fault::DataFalse;
        } else {
            f.kind = Fault::Envelope;
            f.errcode = body.value(QStringLiteral("errcode")).intReading();
            if (f.errcode == 0)
                return simError(status, QStringLiteral("give errcode, status or data_false"));
            f.message = body.value(QStringLiteral("message")).toString();
        }
        m_failures.append(f);
        return simOk();
    });
    simRoute(QStringLiteral("/sim/delay"), [this](const JsonObject &body, int *status) {
        Fault f;
        f.kind = Fault::Delay;
        f.method = body.value(QStringLiteral("method")).text();
        // The fallback -1 marks a missing delay_ms; a given negative value is clamped to 0 by
        // intOf and accepted.
        f.delayMs = intOf(body.value(QStringLiteral("delay_ms")), -1);
        f.remaining = std::max(1, intOf(body.value(QStringLiteral("count")), 1));
        if (f.delayMs < 0)
            return simError(status, QStringLiteral("give delay_ms"));
        m_delays.append(f);
        return simOk();
    });
    simRoute(QStringLiteral("/sim/hold"), [this](const JsonObject &body, int *) {
        Fault f;
        f.kind = Fault::Hold;
        f.method = body.value(QStringLiteral("method")).text();
        f.remaining = std::max(1, intOf(body.value(QStringLiteral("count")), 1));
        m_holds.append(f);
        return simOk();
    });
    simRoute(QStringLiteral("/sim/release"), [this](const JsonObject &body, int *) {
        const JsonValue id = body.value(QStringLiteral("id"));
        const QString method = body.value(QStringLiteral("method")).text();
        int released = 0;
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            // Only held entries (no timer) are released; delayed ones keep their timers. id is
            // compared as decimal text, and an absent id or empty method matches every held entry.
            const bool match = !it->timer && (id.isUndefined() || QString::number(it->id) == id.text()) &&
                               (method.isEmpty() || it->method == method);
            if (!match) {
                ++it;
                continue;
            }
            release(*it);
            // erase returns the following entry, so the loop continues without skipping one.
            it = m_pending.erase(it);
            ++released;
        }
        return simOk({{QStringLiteral("released"), JsonValue(released)}});
    });
    simRoute(QStringLiteral("/sim/expire_session"), [this](const JsonObject &body, int *status) {
        const QString token = body.value(QStringLiteral("shop_session")).toString();
        const std::optional<qint64> shop = Methods::idOf(body.value(QStringLiteral("shop_id")));
        // A shop_id that is present but not a number is an error rather than a reason to expire
        // every session.
        if (body.contains(QStringLiteral("shop_id")) && !shop)
            return simError(status, QStringLiteral("shop_id must be a number"));
        int count = 0;
        if (!token.isEmpty() || shop) {
            count = m_service->expireSessions(shop, token);
        } else {
            // With neither given, every session's expiry is set one second in the past; the count
            // is the number of rows changed.
            QSqlQuery q = m_service->db().query(QStringLiteral("UPDATE sessions SET expires = ?"),
                                                {m_service->now().toSecsSinceEpoch() - 1});
            count = q.numRowsAffected();
        }
        return simOk({{QStringLiteral("expired"), JsonValue(count)}});
    });
    simRoute(QStringLiteral("/sim/sign_in_elsewhere"), [this](const JsonObject &body, int *status) {
        const JsonValue given = body.value(QStringLiteral("shop_id"));
        const std::optional<qint64> shop =
            given.isUndefined() ? std::optional<qint64>(1001) : Methods::idOf(given);
        if (!shop)
            return simError(status, QStringLiteral("shop_id must be a number"));
        return simOk({{QStringLiteral("replaced"), JsonValue(m_service->replaceSessions(*shop))}});
    });
    simRoute(QStringLiteral("/sim/advance_order"), [this](const JsonObject &body, int *status) {
        const std::optional<qint64> order = Methods::idOf(body.value(QStringLiteral("order_id")));
        if (!order)
            return simError(status, QStringLiteral("give order_id"));
        if (const std::optional<QString> error =
                OrderMethods::advance(*m_service, *order, body.value(QStringLiteral("order_status")).text()))
            return simError(status, *error);
        // The state is read back so the answer shows where the order ended up, whether a state was
        // given or it moved on by one.
        const QString state =
            m_service->db()
                .scalar(QStringLiteral("SELECT order_status FROM orders WHERE id = ?"), {*order})
                .toString();
        return simOk({{QStringLiteral("order_status"), JsonValue(state)}});
    });
    simRoute(QStringLiteral("/sim/pay"), [this](const JsonObject &body, int *status) {
        QString paySn = body.value(QStringLiteral("pay_sn")).text();
        if (paySn.isEmpty()) {
            // Without pay_sn the payment is found by prepay_id; no match leaves paySn empty and
            // the pending check below refuses it.
            paySn = m_service->db()
                        .scalar(QStringLiteral("SELECT pay_sn FROM payments WHERE prepay_id = ?"),
                                {body.value(QStringLiteral("prepay_id")).text()})
                        .toString();
        }
        const QString outcome = body.value(QStringLiteral("outcome")).toString();
        if (outcome != QLatin1String("paid") && outcome != QLatin1String("failed"))
            return simError(status, QStringLiteral("outcome must be paid or failed"));
        // Checked now even when settlement is delayed; if the payment is settled meanwhile, the
        // later settlePayment error is only logged.
        if (!m_service->db()
                 .scalar(QStringLiteral("SELECT 1 FROM payments WHERE pay_sn = ? AND status = 'pending'"),
                         {paySn})
                 .isValid())
            return simError(status, QStringLiteral("no pending payment %1").arg(paySn));
        const int delay = intOf(body.value(QStringLiteral("delay_ms")), 0);
        const bool paid = outcome == QLatin1String("paid");
        if (delay == 0) {
            if (const std::optional<QString> error = m_service->settlePayment(paySn, paid))
                return simError(status, *error);
        } else {
            // The server is the timer's context, so the settlement does not run once the server is
            // destroyed.
            QTimer::singleShot(delay, this, [this, paySn, paid] {
                if (const std::optional<QString> error = m_service->settlePayment(paySn, paid))
                    m_service->log(QStringLiteral("payment %1 not settled: %2").arg(paySn, *error));
            });
        }
        return simOk({{QStringLiteral("pay_sn"), JsonValue(paySn)}});
    });
    simRoute(QStringLiteral("/sim/message"), [this](const JsonObject &body, int *status) {
        // A missing or non-numeric shop_id falls back to 1001.
        const qint64 shop = Methods::idOf(body.value(QStringLiteral("shop_id"))).value_or(qint64(1001));
        const QString title = body.value(QStringLiteral("title")).text();
        const QString content = body.value(QStringLiteral("content")).text();
        if (title.isEmpty() || content.isEmpty())
            return simError(status, QStringLiteral("give title and content"));
        // writeMessage stores the message and pushes its notice through the service's sink.
        const qint64 id = m_service->writeMessage(shop, title, content);
        return simOk({{QStringLiteral("message_id"), JsonValue(QString::number(id))}});
    });
    simRoute(QStringLiteral("/sim/push_text"), [this](const JsonObject &body, int *) {
        const qint64 shop = Methods::idOf(body.value(QStringLiteral("shop_id"))).value_or(qint64(1001));
        // The count sendText returns is reported as sent.
        const int sent = m_push->sendText(shop, body.value(QStringLiteral("text")).toString());
        return simOk({{QStringLiteral("sent"), JsonValue(sent)}});
    });
    simRoute(QStringLiteral("/sim/reset"), [this](const JsonObject &, int *) {
        m_failures.clear();
        m_delays.clear();
        m_holds.clear();
        m_calls.clear();
        // Faults and the call log are cleared, but held or delayed answers in m_pending remain and
        // can still be written.
        m_service->reset();
        return simOk();
    });
    // Not wrapped by simRoute: any HTTP method is accepted and the body is ignored.
    m_http.route(QStringLiteral("/sim/state"),
                 [this](const QHttpServerRequest &, QHttpServerResponder &&responder) {
                     try {
                         responder.write(simState(), JsonType);
                     } catch (const std::exception &e) {
                         int status = 500;
                         responder.write(simError(&status, QString::fromUtf8(e.what())), JsonType,
                                         QHttpServerResponder::StatusCode::InternalServerError);
                     }
                 });
}

QByteArray SandboxServer::simState() const
{
    const SandboxDb &db = m_service->db();
    // Each column comes out as text or JSON null, keyed by names in order; numbers are not
    // converted back to JSON numbers.
    auto rows = [&db](const QString &sql, const QStringList &names) {
        JsonValue::Array list;
        QSqlQuery q = db.query(sql);
        while (q.next()) {
            JsonObject row;
            for (int i = 0; i < names.size(); ++i) {
                const QVariant v = q.value(i);
                row.insert(names.at(i), v.isNull() ? JsonValue(nullptr) : JsonValue(v.toString()));
            }
            list.append(JsonValue(row));
        }
        return JsonValue(list);
    };
    JsonObject state;
    state.insert(
        QStringLiteral("shops"),
        rows(QStringLiteral("SELECT s.id, s.phone, s.balance, s.valid_balance, s.frozen_balance,"
                            " (SELECT group_concat(platform_id) FROM (SELECT platform_id FROM shop_platforms"
                            "  WHERE shop_id = s.id ORDER BY position)) FROM shops s ORDER BY s.id"),
             {QStringLiteral("shop_id"), QStringLiteral("phone"), QStringLiteral("balance_cents"),
              QStringLiteral("valid_balance_cents"), QStringLiteral("frozen_balance_cents"),
              QStringLiteral("platform_ids")}));
    state.insert(
        QStringLiteral("payments"),
        rows(QStringLiteral("SELECT pay_sn, shop_id, amount, payment_id, prepay_id, status FROM payments"
                            " ORDER BY create_time, pay_sn"),
             {QStringLiteral("pay_sn"), QStringLiteral("shop_id"), QStringLiteral("amount_cents"),
              QStringLiteral("payment_id"), QStringLiteral("prepay_id"), QStringLiteral("status")}));
    state.insert(QStringLiteral("withdrawals"),
                 rows(QStringLiteral("SELECT shop_id, amount, day FROM withdrawals ORDER BY id"),
                      {QStringLiteral("shop_id"), QStringLiteral("amount_cents"), QStringLiteral("day")}));
    state.insert(QStringLiteral("advice"),
                 rows(QStringLiteral("SELECT shop_id, content FROM advice ORDER BY id"),
                      {QStringLiteral("shop_id"), QStringLiteral("content")}));
    state.insert(QStringLiteral("push_tokens"),
                 rows(QStringLiteral("SELECT shop_id, token FROM push_tokens ORDER BY shop_id"),
                      {QStringLiteral("shop_id"), QStringLiteral("token")}));
    // Only the 50 newest captchas, by create_time and then rowid.
    state.insert(QStringLiteral("captchas"),
                 rows(QStringLiteral("SELECT captcha_key, kind, code, phone, used FROM captchas"
                                     " ORDER BY create_time DESC, rowid DESC LIMIT 50"),
                      {QStringLiteral("captcha_key"), QStringLiteral("kind"), QStringLiteral("code"),
                       QStringLiteral("phone"), QStringLiteral("used")}));
    // token_hash is not selected, so session tokens never appear in the state.
    state.insert(QStringLiteral("sessions"),
                 rows(QStringLiteral("SELECT shop_id, expires, replaced FROM sessions ORDER BY created"),
                      {QStringLiteral("shop_id"), QStringLiteral("expires"), QStringLiteral("replaced")}));
    JsonValue::Array held;
    for (const Pending &p : m_pending) {
        // Only held answers are listed; delayed ones are left out.
        if (!p.timer)
            held.append(JsonValue(JsonObject{{QStringLiteral("id"), JsonValue(QString::number(p.id))},
                                             {QStringLiteral("method"), JsonValue(p.method)}}));
    }
    state.insert(QStringLiteral("held"), JsonValue(held));
    JsonValue::Array calls;
    for (const LoggedCall &c : m_calls)
        calls.append(JsonValue(JsonObject{{QStringLiteral("method"), JsonValue(c.method)},
                                          {QStringLiteral("errcode"), JsonValue(c.errcode)}}));
    state.insert(QStringLiteral("calls"), JsonValue(calls));
    return writeJson(state);
}
