#pragma once

// For tests that run the sandbox service in-process (targets that link the sandbox core).

#include "config.h"
#include "operations.h"
#include "qvjsonutility.h"
#include "recordingdelegate.h"
#include "requestparams.h"
#include "sandboxserver.h"
#include "waituntil.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <sodium.h>

// The wallet's key file that a test program's sandboxes and desktop wallets share: one of its own,
// in a folder that goes with the program.
inline QString testWalletKeyFile()
{
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("wallet.key"));
}

// Options for a sandbox started by a test: control paths on, cheap password hashing, log lines kept.
inline SandboxOptions testOptions(QStringList *log = nullptr, bool sim = true)
{
    SandboxOptions options;
    options.config = Config::defaults();
    options.walletKeyFile = testWalletKeyFile();
    options.sim = sim;
    options.hashOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
    options.hashMemLimit = crypto_pwhash_MEMLIMIT_MIN;
    options.log = [log](const QString &line) {
        if (log)
            log->append(line);
    };
    return options;
}

// The latest SMS code the sandbox wrote to its log for the phone; empty when there is none.
inline QString smsCodeFromLog(const QStringList &log, const QString &phone)
{
    static const QRegularExpression line(QStringLiteral("^SMS code for (\\d+): (\\d{6})$"));
    QString code;
    for (const QString &entry : log) {
        const QRegularExpressionMatch m = line.match(entry);
        if (m.hasMatch() && m.captured(1) == phone)
            code = m.captured(2);
    }
    return code;
}

// A control call to the sandbox (/sim/...): a JSON body posted, or a GET without one; the answer.
inline JsonValue simCall(const SandboxServer &sandbox, const QString &path,
                         const std::optional<JsonObject> &body = std::nullopt)
{
    QNetworkAccessManager network;
    QUrl url = sandbox.endpoint();
    url.setPath(path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(
        body ? network.post(request, QvJsonUtility::jsonValueFromObject(JsonValue(*body))->toUtf8())
             : network.get(request));
    waitUntil([&reply] { return reply->isFinished(); });
    return QvJsonUtility::jsonValueFromString(QString::fromUtf8(reply->readAll())).value_or(JsonValue());
}

// Signs in through the client's own sign-in request to the configured endpoint, which stores the
// shop's ids and session as the sign-in screen does; whether it succeeded.
inline bool signInAs(const QString &phone, const QString &password)
{
    RecordingDelegate delegate;
    const JsonObject params = RequestParams::shopLogin(phone, password, DeviceProfileInfo(), std::nullopt);
    makeOperation<LoginOperation>(&delegate, params)->executeOp();
    return delegate.waitForCalls(1) && delegate.last().kind == RecordingDelegate::Kind::Success;
}
