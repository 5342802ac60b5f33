#pragma once

// A small client of the sandbox for the tests that call it as a device of their own: signed calls
// with SignUtil, raw posts, and sign-in.

#include "config.h"
#include "jsonvalue.h"
#include "qvjsonutility.h"
#include "sandboxserver.h"
#include "sandboxtesting.h"
#include "signutil.h"
#include "waituntil.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTest>

#include <memory>

inline const QString DemoPassword = QStringLiteral("kmr123456");

struct ServiceReply
{
    int status = 0;
    QByteArray body;
    JsonValue json; // Undefined when the body is not JSON

    qint64 errcode() const { return json["errcode"].intReading(); }
    QString message() const { return json["message"].toString(); }
    JsonValue data() const { return json["data"]; }
};

inline JsonObject jsonObject(const QByteArray &text)
{
    const std::optional<JsonValue> v = QvJsonUtility::jsonValueFromUtf8(text);
    return v ? v->toObject() : JsonObject();
}

// A reply started but not yet awaited (for ordering checks).
struct PendingReply
{
    QPointer<QNetworkReply> reply;
    bool done = false;
    int order = 0; // when it finished, counted from 1 across a client
};

class SandboxClient
{
public:
    explicit SandboxClient(quint16 port) : m_port(port) {}

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

    std::shared_ptr<PendingReply> start(const QString &path, const QByteArray &body, bool post = true)
    {
        QNetworkRequest request(url(path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        auto pending = std::make_shared<PendingReply>();
        pending->reply = post ? m_nam.post(request, body) : m_nam.get(request);
        // A test that failed early has let go of its pending reply; the answer that comes later
        // changes nothing.
        QObject::connect(pending->reply, &QNetworkReply::finished, pending->reply,
                         [this, weak = std::weak_ptr<PendingReply>(pending)] {
                             const int order = ++m_finished;
                             const std::shared_ptr<PendingReply> p = weak.lock();
                             if (!p)
                                 return;
                             p->done = true;
                             p->order = order;
                         });
        return pending;
    }

    ServiceReply wait(const std::shared_ptr<PendingReply> &pending)
    {
        ServiceReply out;
        if (!waitUntil([&] { return pending->done; })) {
            QTest::qFail("no answer from the sandbox", __FILE__, __LINE__);
            return out;
        }
        out.status = pending->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = pending->reply->readAll();
        if (const std::optional<JsonValue> v = QvJsonUtility::jsonValueFromUtf8(out.body))
            out.json = *v;
        pending->reply->deleteLater();
        return out;
    }

    ServiceReply post(const QString &path, const QByteArray &body) { return wait(start(path, body)); }
    ServiceReply get(const QString &path) { return wait(start(path, QByteArray(), false)); }

    static QByteArray signedBody(const QString &method, const JsonObject &params)
    {
        return SignUtil::sign(method, params).value_or(QString()).toUtf8();
    }

    // A signed call with the given parameters as they are.
    ServiceReply call(const QString &method, const JsonObject &params = {})
    {
        return post(QStringLiteral("/rest"), signedBody(method, params));
    }
    // A signed call with the signed-in shop's ids put first.
    ServiceReply callAs(const QString &method, const JsonObject &params = {})
    {
        return call(method, withIds(params));
    }
    std::shared_ptr<PendingReply> startAs(const QString &method, const JsonObject &params = {})
    {
        return start(QStringLiteral("/rest"), signedBody(method, withIds(params)));
    }

    JsonObject withIds(const JsonObject &params) const
    {
        JsonObject all = m_ids;
        for (const auto &[key, value] : params)
            all.insert(key, value);
        return all;
    }

    // Signs in; later callAs() calls carry this shop's ids.
    bool signIn(const QString &phone, const QString &password = DemoPassword)
    {
        const ServiceReply reply =
            call(QStringLiteral("shop.login"), {{QStringLiteral("shop_phone"), phone},
                                                {QStringLiteral("password"), password},
                                                {QStringLiteral("push_token"), QString()},
                                                {QStringLiteral("servicer_type"), QStringLiteral("1")}});
        if (reply.errcode() != 10000)
            return false;
        m_ids = {{QStringLiteral("shop_id"), reply.data()["shop_id"]},
                 {QStringLiteral("shop_session"), reply.data()["shop_session"]}};
        return true;
    }
    JsonObject ids() const { return m_ids; }
    void setIds(const JsonObject &ids) { m_ids = ids; }

    // A control call of a sim-enabled server; gives the answer object.
    JsonObject sim(const QString &path, const JsonObject &body = {})
    {
        const ServiceReply reply =
            post(QStringLiteral("/sim/") + path,
                 QvJsonUtility::jsonValueFromObject(JsonValue(body)).value_or(QStringLiteral("{}")).toUtf8());
        if (reply.status != 200)
            QTest::qFail(("sim call failed: " + reply.body).constData(), __FILE__, __LINE__);
        return reply.json.toObject();
    }
    JsonObject state() { return get(QStringLiteral("/sim/state")).json.toObject(); }
    // A new image captcha's key.
    QString newImageCaptcha()
    {
        return call(QStringLiteral("captcha.image"), {{QStringLiteral("width"), QStringLiteral("60")},
                                                      {QStringLiteral("height"), QStringLiteral("30")}})
            .data()["captcha_key"]
            .toString();
    }
    // Asks for an SMS code for the phone through a new image captcha, answered right (the code goes
    // to the sandbox's log); gives the SMS code's key.
    QString askSmsCode(const QString &phone)
    {
        const QString imageKey = newImageCaptcha();
        return call(QStringLiteral("captcha.sms"),
                    {{QStringLiteral("phone_number"), phone},
                     {QStringLiteral("captcha_key"), imageKey},
                     {QStringLiteral("captcha_content"), captchaCode(imageKey)},
                     {QStringLiteral("is_check"), JsonValue(true)}})
            .data()["captcha_key"]
            .toString();
    }
    // The captchas the sandbox keeps, newest first, as {captcha_key, code, ...} objects.
    JsonValue::Array captchas() { return state().value(QStringLiteral("captchas")).toArray(); }
    // The code of a captcha, from the sandbox's state; empty when it has no such captcha.
    QString captchaCode(const QString &key)
    {
        for (const JsonValue &captcha : captchas()) {
            if (captcha["captcha_key"].toString() == key)
                return captcha["code"].toString();
        }
        return QString();
    }

private:
    quint16 m_port;
    QNetworkAccessManager m_nam;
    JsonObject m_ids;
    int m_finished = 0;
};
