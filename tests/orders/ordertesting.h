#pragma once

// The order screens' tests run the sandbox service in-process, signed in as its demo shop.

#include "apptestenv.h"
#include "config.h"
#include "demodata.h"
#include "qvjsonutility.h"
#include "qvoperation.h"
#include "sandboxserver.h"
#include "sandboxtesting.h"
#include "shoporders.h"
#include "userdefaults.h"
#include "waituntil.h"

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
    ~SandboxSession()
    {
        // Requests still under way end against the running service first (held answers are let
        // go): one cut off by the end of the service or of the process would never run its hook.
        waitUntil([this] {
            if (sandbox.port() != 0 && sandbox.heldCount() > 0)
                sim(QStringLiteral("/sim/release"));
            return QvOperation::runningCount() == 0;
        });
        Config::setCurrent(m_savedConfig);
    }

    bool isRunning() const { return sandbox.port() != 0; }

    // Stores a fresh session of the shop, as a sign-in does.
    void signIn(qint64 shopId)
    {
        const SandboxService::Session session = sandbox.service().signIn(shopId);
        UserDefaults::standard().setValue(UserDefaults::ShopIdKey, JsonValue(QString::number(shopId)));
        UserDefaults::standard().setValue(UserDefaults::ShopSessionKey, JsonValue(session.token));
    }

    // A control call (/sim/...) with a JSON body; its answer.
    JsonValue sim(const QString &path, const JsonObject &body = {}) { return simCall(sandbox, path, body); }

    AppTestEnv env;
    Config m_savedConfig = Config::current();
    SandboxServer sandbox;
};
