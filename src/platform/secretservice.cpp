#include "secretservice.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFileInfo>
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

const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");

bool mentionsTimeout(const QString &text)
{
    return text.contains(QLatin1String("timeout"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("timed out"), Qt::CaseInsensitive);
}

SecretService::Answer answerOf(const QDBusError &error)
{
    const bool late = error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
                      error.type() == QDBusError::TimedOut;
    return {late ? SecretService::Status::TimedOut : SecretService::Status::Absent, {}, error.message()};
}

SecretService::Answer answerOf(const QKeychain::Job *job)
{
    using S = SecretService::Status;
    switch (job->error()) {
    case QKeychain::NoError:
        return {S::Ok, {}, {}};
    case QKeychain::EntryNotFound:
        return {S::NotFound, {}, job->errorString()};
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return {S::Locked, {}, job->errorString()};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return {S::Absent, {}, job->errorString()};
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        break;
    }
    return {mentionsTimeout(job->errorString()) ? S::TimedOut : S::Refused, {}, job->errorString()};
}

// A bus without an address and without the usual socket is not tried: connecting would otherwise
// try to start one.
bool sessionBusConfigured()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

QString SecretService::reasonText(Status status)
{
    switch (status) {
    case Status::Absent:
        return QStringLiteral("absent");
    case Status::Locked:
        return QStringLiteral("locked");
    case Status::Refused:
        return QStringLiteral("refused");
    case Status::TimedOut:
        return QStringLiteral("time-out");
    case Status::Ok:
    case Status::NotFound:
        break;
    }
    return {};
}

DesktopSecretService::DesktopSecretService(QString serviceName, QString entryKey, int probeWaitMs,
                                           QObject *parent)
    : SecretService(parent), m_serviceName(std::move(serviceName)), m_entryKey(std::move(entryKey)),
      m_probeWaitMs(probeWaitMs)
{
}

void DesktopSecretService::probe(Callback done)
{
    if (!sessionBusConfigured()) {
        QMetaObject::invokeMethod(
            this,
            [done] {
                done({Status::Absent, {}, QStringLiteral("no session bus")});
            },
            Qt::QueuedConnection);
        return;
    }
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        const QString detail = QStringLiteral("no session bus: ") + bus.lastError().message();
        QMetaObject::invokeMethod(
            this,
            [done, detail] {
                done({Status::Absent, {}, detail});
            },
            Qt::QueuedConnection);
        return;
    }
    // The names that run now, then those the bus can start.
    askBus(QStringLiteral("ListNames"), std::move(done));
}

void DesktopSecretService::askBus(const QString &method, Callback done)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(BusService, BusPath, BusService, method);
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
                for (const QString &name : ServiceBusNames) {
                    if (reply.value().contains(name)) {
                        done({Status::Ok, {}, name});
                        return;
                    }
                }
                if (method == QLatin1String("ListNames"))
                    askBus(QStringLiteral("ListActivatableNames"), done);
                else
                    done({Status::Absent, {}, QStringLiteral("no secret service on the session bus")});
            });
}

void DesktopSecretService::read(Callback done)
{
    auto *job = new QKeychain::ReadPasswordJob(m_serviceName);
    job->setAutoDelete(true);
    job->setKey(m_entryKey);
    connect(job, &QKeychain::Job::finished, this, [this, done](QKeychain::Job *finished) {
        Answer answer = answerOf(finished);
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
        Answer answer = answerOf(finished);
        if (answer.status == Status::NotFound) // nothing to find in a write: the service failed it
            answer.status = Status::Refused;
        done(answer);
    });
    job->start();
}

void DesktopSecretService::answerNotFoundOrLocked(Callback done)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, m_probeWaitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // Without a default collection (or on another kind of service) nothing is locked.
        if (!reply.isError() && reply.value().variant().toBool())
            done({Status::Locked, {}, QStringLiteral("the keyring stays locked")});
        else
            done({Status::NotFound, {}, {}});
    });
}
