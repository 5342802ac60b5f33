#pragma once

// Options for a sandbox service started inside a test (for targets that link the sandbox core):
// control paths on, cheap password hashing, log lines kept.

#include "config.h"
#include "sandboxserver.h"

#include <QStringList>

#include <sodium.h>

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
