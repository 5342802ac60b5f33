/*
 * Builds the desktop map backends: location services fed by an NMEA replay or by the system
 * positioning source, and HTTP geocoding that uses the key given to start(). While the backend is
 * held, location services are created without a source and kept in a list. loadBackend() then
 * makes one source for each service that still exists and attaches it, which also runs any start
 * those services held back.
 */
#include "desktopmapmanager.h"

#include "httpgeocodesearch.h"
#include "maplog.h"

#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>

#include <memory>
#include <utility>

DesktopMapManager::DesktopMapManager(const MapOptions &options, QObject *parent)
    : MapManager(parent), m_options(options)
{
}

bool DesktopMapManager::start(const QString &key)
{
    // An empty key fails the start and keeps any key set before.
    if (key.isEmpty())
        return false;
    m_key = key;
    return true;
}

LocationService *DesktopMapManager::createLocationService(QObject *parent)
{
    if (m_backendHeld) {
        auto *service = new DesktopLocationService(DesktopLocationService::AwaitingSource{},
                                                   m_options.fixedPosition, parent);
        m_awaiting.append(service);
        return service;
    }
    return new DesktopLocationService(makeSource(), m_options.fixedPosition, parent);
}

void DesktopMapManager::loadBackend()
{
    m_backendHeld = false;
    // The list is emptied before any source is attached, and QPointer skips services that were
    // destroyed while they waited.
    const QList<QPointer<DesktopLocationService>> awaiting = std::exchange(m_awaiting, {});
    for (const QPointer<DesktopLocationService> &service : awaiting) {
        if (service)
            service->attachSource(makeSource());
    }
}

QGeoPositionInfoSource *DesktopMapManager::makeSource()
{
    QGeoPositionInfoSource *source = nullptr;
    // A readable NMEA log is used before the system source; when it cannot be opened, the system
    // source is tried if the options allow it.
    if (!m_options.nmeaFile.isEmpty()) {
        auto file = std::make_unique<QFile>(m_options.nmeaFile);
        if (file->open(QIODevice::ReadOnly)) {
            auto *nmea = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
            // The file is parented to the NMEA source so it is deleted with it; release() then
            // gives up the unique_ptr's hold on it.
            file->setParent(nmea);
            nmea->setDevice(file.release());
            source = nmea;
        } else {
            qCWarning(lcMap) << "cannot read the NMEA log" << m_options.nmeaFile;
        }
    }
    if (!source && m_options.useSystemPosition)
        source = QGeoPositionInfoSource::createDefaultSource(nullptr);
    return source;
}

GeoCodeSearch *DesktopMapManager::createGeoCodeSearch(QObject *parent)
{
    return new HttpGeoCodeSearch(m_options.geocoderUrl, m_key, &m_network, parent);
}
