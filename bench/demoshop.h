#pragma once

// The sandbox's demo shop for the benches: an in-process sandbox that stays quiet and hashes cheaply,
// a signed-in session, and the parameters of page one of the shop's pending orders.

#include "config.h"
#include "qvjsonutility.h"
#include "sandboxserver.h"
#include "signutil.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <sodium.h>

#include <optional>

namespace demoshop {

inline SandboxOptions sandboxOptions()
{
    SandboxOptions options;
    options.config = Config::current();
    options.hashOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
    options.hashMemLimit = crypto_pwhash_MEMLIMIT_MIN;
    options.log = [](const QString &) {};
    return options;
}

// Posts the body and waits for the whole answer.
inline QByteArray post(QNetworkAccessManager &nam, const QUrl &url, const QByteArray &body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = nam.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    return answer;
}

// Signs in the demo shop; the "order.get_list" parameters of page one of its pending orders, ten a
// page, or nothing when the sign-in failed.
inline std::optional<JsonObject> pendingOrdersPage(QNetworkAccessManager &nam, const SandboxServer &sandbox,
                                                   const SandboxOptions &options)
{
    const JsonObject login = {{QStringLiteral("shop_phone"), SandboxService::DemoPhone},
                              {QStringLiteral("password"), options.demoPassword}};
    const auto answer = QvJsonUtility::jsonValueFromUtf8(
        post(nam, sandbox.endpoint(), SignUtil::sign(QStringLiteral("shop.login"), login).value().toUtf8()));
    if (!answer || !(*answer)["data"]["shop_session"].isString())
        return std::nullopt;
    const JsonValue shop = (*answer)["data"];
    return JsonObject{{QStringLiteral("shop_id"), shop["shop_id"]},
                      {QStringLiteral("shop_session"), shop["shop_session"]},
                      {QStringLiteral("order_status"), QStringLiteral("10,20,30")},
                      {QStringLiteral("page_size"), QStringLiteral("10")},
                      {QStringLiteral("page_no"), QStringLiteral("1")},
                      {QStringLiteral("order_by"), QStringLiteral("1")}};
}

} // namespace demoshop
