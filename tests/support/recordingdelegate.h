#pragma once

#include "qvoperation.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

// A request delegate for tests: records every callback with its arguments, in order.
class RecordingDelegate : public QObject, public QvOperationDelegate
{
    Q_OBJECT
public:
    enum class Kind
    {
        Success,
        Fail,
        FailForErrorCode,
        SuccessTotalPages,
        SuccessTag
    };
    Q_ENUM(Kind)

    struct Call
    {
        Kind kind = Kind::Success;
        QVariant result;                // Success, SuccessTotalPages (the list), SuccessTag
        std::optional<QString> message; // Fail
        qint64 code = 0;                // FailForErrorCode
        qint64 total = 0;               // SuccessTotalPages
        qint64 pages = 0;               // SuccessTotalPages
        std::optional<QString> tag;     // SuccessTag

        // The result as a JsonValue (Undefined when it holds something else or nothing).
        JsonValue json() const { return result.value<JsonValue>(); }
    };

    explicit RecordingDelegate(QObject *parent = nullptr) : QObject(parent) {}

    QList<Call> calls;
    // Runs after each call has been recorded (e.g. to drop a request from inside a callback).
    std::function<void(const Call &)> onCall;

    qsizetype count() const { return calls.size(); }
    const Call &last() const { return calls.constLast(); }
    // Spins the event loop until at least n calls have arrived; false on time-out.
    bool waitForCalls(qsizetype n = 1, int timeoutMs = 15000);

    void opSuccess(const QVariant &result) override;
    void opFail(const std::optional<QString> &message) override;
    void opFailForErrorCode(qint64 code) override;
    void opSuccess(const QVariant &list, qint64 total, qint64 pages) override;
    void opSuccess(const QVariant &result, const std::optional<QString> &tag) override;

signals:
    void called();

private:
    void record(Call call);
};
