#pragma once

// For tests that run the sandbox service in-process (targets that link the sandbox core).

#include "config.h"
#include "sandboxserver.h"

#include <QRegularExpression>
#include <QStringList>

#include <sodium.h>

// Options for a sandbox started by a test: control paths on, cheap password hashing, log lines kept.
inline SandboxOptions testOptions(QStringList *log = nullptr, bool sim = true)
{
    SandboxOptions options;
    options.config = Config::defaults();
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
