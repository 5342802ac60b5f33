/*
 * Gives desktop access to a secret store through QtKeychain and the D-Bus session bus. probe() and
 * check() ask the bus daemon which names are present, to learn whether a usable secret service
 * exists. read() and write() run QtKeychain jobs on one entry, named by the service name and key
 * given at construction, and turn their error codes and texts into Status answers. A read that
 * finds nothing asks the default collection whether it is locked, which tells a locked keyring
 * apart from a missing entry. Answers that need no bus are queued through the event loop like bus
 * replies. reopen() drops libsecret's process-wide connection so the next call opens a new
 * session.
 */
#include "secretservice.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <qt6keychain/keychain.h>

namespace {

// The names under which a secret service that QtKeychain can use answers on the session bus.
const QStringList ServiceBusNames = {
    QStringLiteral("org.freedesktop.secrets"),
    QStringLiteral("org.kde.kwalletd6"),
    QStringLiteral("org.kde.kwalletd5"),
    QStringLiteral("org.kde.kwalletd"),
};

// The one service whose default collection is asked for its Locked property.
const QString SecretsBusName = QStringLiteral("org.freedesktop.secrets");
// Calls with this name, path and interface go to the bus daemon itself.
const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");

// Case-insensitive, so both "Timeout was reached" and "Operation timed out" match.
bool mentionsTimeout(const QString &text)
{
    return text.contains(QLatin1String("timeout"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("timed out"), Qt::CaseInsensitive);
}

// No reply or a time-out becomes TimedOut; any other bus error means Absent. The message is kept
// as the detail, and the data stays empty.
SecretService::Answer answerOf(const QDBusError &error)
{
    const bool late = error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
                      error.type() == QDBusError::TimedOut;
    return {late ? SecretService::Status::TimedOut : SecretService::Status::Absent, {}, error.message()};
}

// A bus without an address and without the usual socket is not tried: connecting would otherwise
// try to start one.
bool sessionBusConfigured()
{
    // A set address counts as configured without being checked; otherwise the socket at
    // $XDG_RUNTIME_DIR/bus must exist.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

// SessionLost is told to the user as "refused", like Refused. Ok and NotFound give an empty text.
QString SecretService::reasonText(Status status)
{
    switch (status) {
    case Status::Absent:
        return QStringLiteral("absent");
    case Status::Locked:
        return QStringLiteral("locked");
    case Status::Refused:
    case Status::SessionLost:
        return QStringLiteral("refused");
    case Status::TimedOut:
        return QStringLiteral("time-out");
    case Status::Ok:
    case Status::NotFound:
        break;
    }
    return {};
}

SecretService::Answer DesktopSecretService::answerOfJob(int error, const QString &text)
{
    using S = SecretService::Status;
    // Success is decided by the code alone, before any text is looked at.
    if (error == QKeychain::NoError)
        return {S::Ok, {}, {}};
    // The service's answer to a call in a session it no longer knows: its daemon was restarted
    // since the session was opened (libsecret passes the words on, with or without the error's name).
    if (text.contains(QLatin1String("org.freedesktop.Secret.Error.NoSession")) ||
        text.contains(QLatin1String("The session wrapping the secret does not exist"), Qt::CaseInsensitive))
        return {S::SessionLost, {}, text};
    // The codes are read only after the session check, so an OtherError that names NoSession
    // becomes SessionLost.
    switch (QKeychain::Error(error)) {
    case QKeychain::NoError:
        break;
    case QKeychain::EntryNotFound:
        return {S::NotFound, {}, text};
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return {S::Locked, {}, text};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return {S::Absent, {}, text};
    // These codes, and any value outside the enum, fall through: "timeout" in the text gives
    // TimedOut, anything else Refused.
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        break;
    }
    return {mentionsTimeout(text) ? S::TimedOut : S::Refused, {}, text};
}

// probeWaitMs is the timeout in milliseconds for each bus call made here.
DesktopSecretService::DesktopSecretService(QString serviceName, QString entryKey, int probeWaitMs,
                                           QObject *parent)
    : SecretService(parent), m_serviceName(std::move(serviceName)), m_entryKey(std::move(entryKey)),
      m_probeWaitMs(probeWaitMs)
{
}

// The callback and detail are copied into the queued call. Because it runs in this object's
// context, it is dropped if the service is destroyed first.
void DesktopSecretService::answerAbsent(const Callback &done, const QString &detail)
{
    // From the event loop, as the bus would answer: never inside the caller's call.
    QMetaObject::invokeMethod(
        this,
        [done, detail] {
            done({Status::Absent, {}, detail});
        },
        Qt::QueuedConnection);
}

void DesktopSecretService::probe(Callback done)
{
    if (!sessionBusConfigured()) {
        answerAbsent(done, QStringLiteral("no session bus"));
        return;
    }
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // The check above only guards against bus auto-start. The connection itself can still fail,
    // and its error becomes the detail.
    if (!bus.isConnected()) {
        const QString detail = QStringLiteral("no session bus: ") + bus.lastError().message();
        answerAbsent(done, detail);
        return;
    }
    // The names that run now, then those the bus can start.
    askBus(QStringLiteral("ListNames"), std::move(done));
}

void DesktopSecretService::askBus(const QString &method, Callback done)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(BusService, BusPath, BusService, method);
    // Parented to this, and deleted after its reply through deleteLater().
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, m_probeWaitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, done, method](QDBusPendingCallWatcher *pending) {
                pending->deleteLater();
                const QDBusPendingReply<QStringList> reply = *pending;
                if (reply.isError()) {
                    done(answerOf(reply.error()));
                    return;
                }
                // Names are tried in ServiceBusNames order, so org.freedesktop.secrets wins over a
                // KWallet name when both are present. The detail is the name found.
                for (const QString &name : ServiceBusNames) {
                    if (reply.value().contains(name)) {
                        done({Status::Ok, {}, name});
                        return;
                    }
                }
                // A miss among running names asks for the names the bus can start. A miss there
                // too means Absent, and a bus error at either step goes through answerOf().
                if (method == QLatin1String("ListNames"))
                    askBus(QStringLiteral("ListActivatableNames"), done);
                else
                    done({Status::Absent, {}, QStringLiteral("no secret service on the session bus")});
            });
}

void DesktopSecretService::read(Callback done)
{
    auto *job = new QKeychain::ReadPasswordJob(m_serviceName);
    // The job deletes itself after finished.
    job->setAutoDelete(true);
    job->setKey(m_entryKey);
    connect(job, &QKeychain::Job::finished, this, [this, done](QKeychain::Job *finished) {
        Answer answer = answerOfJob(finished->error(), finished->errorString());
        // NotFound still needs the lock check. Its answer carries no data.
        if (answer.status == Status::NotFound) {
            answerNotFoundOrLocked(done);
            return;
        }
        if (answer.status == Status::Ok)
            answer.data = static_cast<QKeychain::ReadPasswordJob *>(finished)->binaryData();
        done(answer);
    });
    job->start();
}

void DesktopSecretService::write(const QByteArray &data, Callback done)
{
    auto *job = new QKeychain::WritePasswordJob(m_serviceName);
    job->setAutoDelete(true);
    job->setKey(m_entryKey);
    job->setBinaryData(data);
    connect(job, &QKeychain::Job::finished, this, [done](QKeychain::Job *finished) {
        Answer answer = answerOfJob(finished->error(), finished->errorString());
        if (answer.status == Status::NotFound) // nothing to find in a write: the service failed it
            answer.status = Status::Refused;
        done(answer);
    });
    job->start();
}

void DesktopSecretService::answerNotFoundOrLocked(Callback done)
{
    // NotFound is the fallback answer when the collection is not locked or the query fails.
    askLocked({Status::NotFound, {}, {}}, std::move(done));
}

void DesktopSecretService::askLocked(Answer otherwise, Callback done)
{
    // Properties.Get of Locked on the default collection alias of org.freedesktop.secrets.
    QDBusMessage get = QDBusMessage::createMethodCall(
        SecretsBusName, QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, m_probeWaitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done, otherwise](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                // Without a default collection (or on another kind of service) nothing is locked.
                if (!reply.isError() && reply.value().variant().toBool())
                    done({Status::Locked, {}, QStringLiteral("the keyring stays locked")});
                else
                    done(otherwise);
            });
}

void DesktopSecretService::check(Callback done)
{
    // Unlike probe(), a failed connection gives the plain "no session bus" detail.
    if (!sessionBusConfigured() || !QDBusConnection::sessionBus().isConnected()) {
        answerAbsent(done, QStringLiteral("no session bus"));
        return;
    }
    // Only the names that run now: asking for a write is not a reason to start a service.
    const QDBusMessage call =
        QDBusMessage::createMethodCall(BusService, BusPath, BusService, QStringLiteral("ListNames"));
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, m_probeWaitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, done](QDBusPendingCallWatcher *pending) {
                pending->deleteLater();
                const QDBusPendingReply<QStringList> reply = *pending;
                if (reply.isError()) {
                    done(answerOf(reply.error()));
                    return;
                }
                // A running org.freedesktop.secrets is also asked about its lock, so a locked
                // keyring answers Locked. A KWallet name answers Ok with no lock check.
                if (reply.value().contains(SecretsBusName)) {
                    askLocked({Status::Ok, {}, SecretsBusName}, done);
                    return;
                }
                for (const QString &name : ServiceBusNames) {
                    if (reply.value().contains(name)) {
                        done({Status::Ok, {}, name});
                        return;
                    }
                }
                // Names the bus could start are not looked at here, so a service that is not yet
                // running counts as absent.
                done({Status::Absent, {}, QStringLiteral("no secret service runs")});
            });
}

void DesktopSecretService::reopen()
{
    // QtKeychain reaches the service through libsecret, which keeps one connection to it, with one
    // session, for the whole process; once dropped, the next call opens new ones. Without libsecret
    // there is nothing kept to drop.
    using Disconnect = void (*)();
    // Resolved once per process from version 0 of the secret-1 library. When the library or symbol
    // is missing, the pointer is null and reopen() does nothing.
    static const auto disconnect = reinterpret_cast<Disconnect>(
        QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (disconnect)
        disconnect();
}
