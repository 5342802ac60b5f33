#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QGeoPositionInfoSource;
class QGeoPositionInfo;
class QNetworkReply;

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

// Geocoding (address → coordinates) and reverse geocoding (coordinates → address and city).
// Each request answers true when it went out; its result arrives later through the signal with a
// code, 0 meaning success. One object may run several requests; each gets its own result.
class GeoCodeSearch : public QObject
{
    Q_OBJECT
public:
    // Codes of failures found on the client; any other non-zero code is the service's "status".
    enum ErrorCode
    {
        NoError = 0,
        NetworkError = -1,
        BadAnswer = -2
    };

    using QObject::QObject;

    virtual bool geoCode(const QString &city, const QString &address) = 0;
    virtual bool reverseGeoCode(double latitude, double longitude) = 0;

signals:
    void onGetGeoCodeResult(int code, double latitude, double longitude);
    void onGetReverseGeoCodeResult(int code, const QString &address, const QString &city);
};

// The HTTP client of the geocoding web API at the configured geocoder URL.
//
// Geocoding:  GET <url>?address=<address>&city=<city>&output=json&ak=<key>
//   answer    {"status":0,"result":{"location":{"lat":31.23,"lng":121.47}}}
// Reverse:    GET <url>?location=<lat>,<lng>&coordtype=wgs84ll&output=json&ak=<key>   (coordinates "%f")
//   answer    {"status":0,"result":{"formatted_address":"...","addressComponent":{"city":"..."}}}
// A non-zero "status" gives that code; a transport failure or a time-out (10 s) NetworkError; an
// answer that is not such JSON BadAnswer. Failures report 0, 0 / "", "".
// A request is refused (false) without a key, without an http(s) URL, while the application has no
// network, for an empty address or for coordinates out of range.
class HttpGeoCodeSearch : public GeoCodeSearch
{
    Q_OBJECT
public:
    HttpGeoCodeSearch(const QUrl &geocoderUrl, const QString &key, QNetworkAccessManager *network,
                      QObject *parent = nullptr);
    ~HttpGeoCodeSearch() override;

    bool geoCode(const QString &city, const QString &address) override;
    bool reverseGeoCode(double latitude, double longitude) override;

    static constexpr int TimeoutMs = 10000;

private:
    QNetworkReply *send(const QList<std::pair<QString, QString>> &query);
    void geoCodeFinished(QNetworkReply *reply);
    void reverseFinished(QNetworkReply *reply);

    QUrl m_url;
    QString m_key;
    QPointer<QNetworkAccessManager> m_network;
    QList<QPointer<QNetworkReply>> m_replies;
};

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
