#pragma once

#include "desktoplocationservice.h"
#include "mapmanager.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

class QGeoPositionInfoSource;

class DesktopMapManager : public MapManager
{
    Q_OBJECT
public:
    explicit DesktopMapManager(const MapOptions &options, QObject *parent = nullptr);

    bool start(const QString &key) override;
    LocationService *createLocationService(QObject *parent = nullptr) override;
    GeoCodeSearch *createGeoCodeSearch(QObject *parent = nullptr) override;

    // Looking for the system's positioning source loads plugins and reaches the system bus, which a
    // start cannot spare before its first frame. After holdBackend() the location services made get
    // their sources only at loadBackend() (the program calls it after its first frame); their starts
    // wait until then.
    void holdBackend() { m_backendHeld = true; }
    void loadBackend();

private:
    QGeoPositionInfoSource *makeSource();

    MapOptions m_options;
    bool m_backendHeld = false;
    QList<QPointer<DesktopLocationService>> m_awaiting;
    QString m_key;
    QNetworkAccessManager m_network;
};
