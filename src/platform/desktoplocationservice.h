#pragma once

#include "locationservice.h"

#include <QGeoCoordinate>
#include <QString>

#include <optional>

class QGeoPositionInfoSource;

// Desktop location: a Qt Positioning source when there is one (the system's, or an NMEA replay);
// without one, or when it fails, the fixed position from the settings (when set).
class DesktopLocationService : public LocationService
{
    Q_OBJECT
public:
    // Takes ownership of the source (may be nullptr).
    DesktopLocationService(QGeoPositionInfoSource *source, std::optional<QGeoCoordinate> fixedPosition,
                           QObject *parent = nullptr);
    // A service whose source comes later (see DesktopMapManager::holdBackend): until attachSource()
    // a start only waits.
    struct AwaitingSource
    {
    };
    DesktopLocationService(AwaitingSource, std::optional<QGeoCoordinate> fixedPosition,
                           QObject *parent = nullptr);

    // Gives the awaited source, taking ownership (nullptr: the fixed position serves); a start that
    // waited goes on with it. A service that has its source already deletes the one given.
    void attachSource(QGeoPositionInfoSource *source);

protected:
    void startUpdates() override;
    void stopUpdates() override;

private:
    void connectSource();
    void useFixedPosition(const QString &reason);

    QGeoPositionInfoSource *m_source = nullptr;
    std::optional<QGeoCoordinate> m_fixed;
    bool m_sourceFailed = false;
    bool m_awaitingSource = false;
};
