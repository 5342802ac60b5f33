#pragma once

#include "geocodesearch.h"
#include "locationservice.h"

#include <QGeoCoordinate>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// The map kit: device location, geocoding and reverse geocoding. Coordinates are WGS84 degrees,
// passed on as they come (the client converts none). All signals arrive on the main thread.

// The map manager: started once at launch with the map key, kept for the life of the process; it
// also makes the location services and search objects, which use the key it was started with.
class MapManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // False for an empty key.
    virtual bool start(const QString &key) = 0;
    virtual LocationService *createLocationService(QObject *parent = nullptr) = 0;
    virtual GeoCodeSearch *createGeoCodeSearch(QObject *parent = nullptr) = 0;
};

struct MapOptions
{
    QUrl geocoderUrl;
    // Used when Qt Positioning has no source or its source fails.
    std::optional<QGeoCoordinate> fixedPosition;
    // An NMEA log replayed as the device position (takes the place of the system's source).
    QString nmeaFile;
    // Whether to ask Qt Positioning for the system's source at all.
    bool useSystemPosition = true;
};
