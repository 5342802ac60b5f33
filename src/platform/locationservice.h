#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QString>

#include <optional>

// The map kit: device location, geocoding and reverse geocoding. Coordinates are WGS84 degrees,
// passed on as they come (the client converts none). All signals arrive on the main thread.

// Device location. A screen makes one, connects didUpdateUserLocation while it is about to appear
// (and disconnects when it is about to disappear) and starts it each time it has appeared; a start
// while running changes nothing. The distance filter (20 metres unless changed) is applied here:
// after a start the first fix is always reported, later ones only when they lie at least the
// filter's distance from the last reported fix.
class LocationService : public QObject
{
    Q_OBJECT
public:
    static constexpr double DefaultDistanceFilter = 20.0;

    explicit LocationService(QObject *parent = nullptr);

    // Metres; 0 or less reports every fix.
    void setDistanceFilter(double metres) { m_filter = metres; }
    double distanceFilter() const { return m_filter; }

    void start();
    void stop();
    bool isRunning() const { return m_running; }

signals:
    void didUpdateUserLocation(double latitude, double longitude);
    void didFailToLocateUser(const QString &error);

protected:
    virtual void startUpdates() = 0;
    virtual void stopUpdates() = 0;
    // Implementations hand every raw fix here; invalid coordinates and fixes while stopped are
    // dropped, the rest go through the distance filter.
    void deliverFix(double latitude, double longitude);
    void deliverFailure(const QString &error);

private:
    double m_filter = DefaultDistanceFilter;
    bool m_running = false;
    std::optional<QGeoCoordinate> m_lastReported;
};
