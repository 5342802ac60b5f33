#pragma once

// The order screens' tests run the sandbox service in-process, signed in as its demo shop.

#include "apptestenv.h"
#include "config.h"
#include "demodata.h"
#include "qvjsonutility.h"
#include "sandboxserver.h"
#include "sandboxtesting.h"
#include "shoporders.h"
#include "userdefaults.h"
#include "waituntil.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

class SandboxSession
{
public:
    SandboxSession() : sandbox(testOptions())
    {
        shopOrdersInit();
        if (sandbox.start(0) == 0)
            return;
        Config config = Config::current();
        config.endpoint = sandbox.endpoint();
        Config::setCurrent(config);
        env.app()->setHasNet(true);
        signIn(DemoData::DemoShopId);
    }
    ~SandboxSession() { Config::setCurrent(m_savedConfig); }

    bool isRunning() const { return sandbox.port() != 0; }

    // Stores a fresh session of the shop, as a sign-in does.
    void signIn(qint64 shopId)
    {
        const SandboxService::Session session = sandbox.service().signIn(shopId);
        UserDefaults::standard().setValue(UserDefaults::ShopIdKey, JsonValue(QString::number(shopId)));
        UserDefaults::standard().setValue(UserDefaults::ShopSessionKey, JsonValue(session.token));
    }

    // A control call (/sim/...) with a JSON body; its answer.
    JsonValue sim(const QString &path, const JsonObject &body = {})
    {
        QNetworkAccessManager network;
        QUrl url = sandbox.endpoint();
        url.setPath(path);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(
            network.post(request, QvJsonUtility::jsonValueFromObject(JsonValue(body))->toUtf8()));
        waitUntil([&reply] { return reply->isFinished(); });
        return QvJsonUtility::jsonValueFromString(QString::fromUtf8(reply->readAll())).value_or(JsonValue());
    }

    AppTestEnv env;
    Config m_savedConfig = Config::current();
    SandboxServer sandbox;
};
