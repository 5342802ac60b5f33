#pragma once

#include "jsonvalue.h"

#include <QDateTime>
#include <functional>
#include <optional>

// Turns a service method name and its parameters into the signed request body.
class SignUtil
{
public:
    using Clock = std::function<QDateTime()>; // gives the current moment (any time zone)

    // The body text, or nothing when the parameters cannot be written as JSON.
    static std::optional<QString> sign(const QString &method, const JsonObject &params);

    // "yyyy-MM-dd HH:mm:ss" in Asia/Shanghai (UTC+8 all year), whatever the machine's zone and locale.
    static QString timestamp(const QDateTime &moment);

    // Tests replace the clock; an empty function restores the system clock.
    static void setClock(Clock clock);
};
