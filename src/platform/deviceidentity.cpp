/*
 * Gives the install a lasting vendor id. The first call reads device.ini under the application
 * data location and accepts the value only if it is a UUID; otherwise it makes a new UUID and
 * writes it back. The result is cached in a function-local static for the rest of the run, and
 * resetCache() clears that cache.
 */
#include "deviceidentity.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>

namespace {

const QString Key = QStringLiteral("device/vendor_id");

QString &cached()
{
    static QString id;
    return id;
}

QString storePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/device.ini");
}

// The stored text as an id, or nothing when it is not a proper UUID.
QString validId(const QString &stored)
{
    // Any UUID text that parses, with or without braces and in either case, is brought to the
    // upper-case form without braces; text that does not parse gives the null UUID.
    const QUuid uuid = QUuid::fromString(stored.trimmed());
    if (uuid.isNull())
        return QString();
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

namespace DeviceIdentity {

QString vendorId()
{
    QString &id = cached();
    if (!id.isEmpty())
        return id;

    const QString path = storePath();
    QSettings settings(path, QSettings::IniFormat);
    id = validId(settings.value(Key).toString());
    if (!id.isEmpty())
        return id;

    // If storing fails, the cache still holds the new id for this run, but the next run makes a
    // different one.
    id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QDir().mkpath(QFileInfo(path).absolutePath());
    settings.setValue(Key, id);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning("DeviceIdentity: cannot store the vendor id in %s; it lasts for this run only",
                 qPrintable(path));
    return id;
}

void resetCache()
{
    cached().clear();
}

} // namespace DeviceIdentity
