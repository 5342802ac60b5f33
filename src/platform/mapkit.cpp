/*
 * Desktop map kit: location services fed by a Qt Positioning source, with a fixed position as
 * fallback, and geocoding over an HTTP JSON API. DesktopMapManager builds each service's source
 * either at once or, while the backend is held, later in loadBackend(). DesktopLocationService
 * posts the fixed position or a failure through the event loop when there is no source or the
 * source fails. HttpGeoCodeSearch sends GET requests carrying the key, keeps its live replies so
 * it can abort them, and turns each answer into a code and a result signal.
 */
#include "mapkit.h"

#include "appstate.h"
#include "qvjsonutility.h"

#include <QFile>
#include <QGeoPositionInfoSource>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QNmeaPositionInfoSource>
#include <QUrlQuery>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcMap, "shop.platform.map")

// --- LocationService -------------------------------------------------------------------------

LocationService::LocationService(QObject *parent) : QObject(parent) {}

void LocationService::start()
{
    // A second start while running returns at once, so the source is not started twice and the
    // last reported fix is kept.
    if (m_running)
        return;
    m_running = true;
    // Clearing the last fix makes sure the first fix after every start gets reported.
    m_lastReported.reset();
    startUpdates();
}

void LocationService::stop()
{
    if (!m_running)
        return;
    m_running = false;
    stopUpdates();
}

void LocationService::deliverFix(double latitude, double longitude)
{
    if (!m_running)
        return;
    const QGeoCoordinate fix(latitude, longitude);
    if (!fix.isValid())
        return;
    // Example: with the 20 m filter, a fix 12 m from the last reported one is dropped, and one 25
    // m away is reported and becomes the new reference. Distance is measured from the last
    // reported fix, not the last one seen, so slow drift adds up until it passes the filter.
    if (m_lastReported && m_filter > 0 && m_lastReported->distanceTo(fix) < m_filter)
        return;
    m_lastReported = fix;
    emit didUpdateUserLocation(latitude, longitude);
}

void LocationService::deliverFailure(const QString &error)
{
    if (m_running)
        emit didFailToLocateUser(error);
}

// --- DesktopLocationService ------------------------------------------------------------------

DesktopLocationService::DesktopLocationService(QGeoPositionInfoSource *source,
                                               std::optional<QGeoCoordinate> fixedPosition, QObject *parent)
    : DesktopLocationService(AwaitingSource{}, std::move(fixedPosition), parent)
{
    // The service is not running yet, so attachSource only takes and connects the source here; the
    // delegated constructor has already checked the fixed position.
    attachSource(source);
}

DesktopLocationService::DesktopLocationService(AwaitingSource, std::optional<QGeoCoordinate> fixedPosition,
                                               QObject *parent)
    : LocationService(parent), m_fixed(std::move(fixedPosition)), m_awaitingSource(true)
{
    // An out-of-range fixed position is dropped, so the service reports a failure instead of an
    // invalid fix.
    if (m_fixed && !m_fixed->isValid())
        m_fixed.reset();
}

void DesktopLocationService::attachSource(QGeoPositionInfoSource *source)
{
    // startUpdates returns early while the service is awaiting its source. waited, together with
    // isRunning(), replays a start that was made before the source came.
    const bool waited = m_awaitingSource;
    m_awaitingSource = false;
    // Once a source is held, any further one is deleted.
    if (m_source) {
        delete source;
        return;
    }
    m_source = source;
    if (m_source)
        connectSource();
    if (waited && isRunning())
        startUpdates();
}

void DesktopLocationService::connectSource()
{
    // Parenting the source to the service makes the source go away with the service.
    m_source->setParent(this);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        deliverFix(info.coordinate().latitude(), info.coordinate().longitude());
    });
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this,
            [this](QGeoPositionInfoSource::Error error) {
                // Only the first real error counts. The source is stopped, and m_sourceFailed
                // sends every later start straight to the fixed position.
                if (error == QGeoPositionInfoSource::NoError || m_sourceFailed)
                    return;
                m_sourceFailed = true;
                m_source->stopUpdates();
                useFixedPosition(QStringLiteral("positioning source failed (%1)").arg(int(error)));
            });
}

void DesktopLocationService::startUpdates()
{
    // start() has already set the running flag, so attachSource sees it and calls this again.
    if (m_awaitingSource)
        return; // goes on when the source is attached
    if (m_source && !m_sourceFailed) {
        m_source->startUpdates();
        return;
    }
    useFixedPosition(m_source ? QStringLiteral("positioning source failed earlier")
                              : QStringLiteral("no positioning source"));
}

void DesktopLocationService::stopUpdates()
{
    // A failed source was already stopped by its error handler. A fix or failure that
    // useFixedPosition has queued is dropped when it arrives, because deliverFix and
    // deliverFailure check the running flag.
    if (m_source && !m_sourceFailed)
        m_source->stopUpdates();
}

void DesktopLocationService::useFixedPosition(const QString &reason)
{
    if (!m_fixed) {
        qCInfo(lcMap) << reason << "and no fixed position set";
        // The failure is queued rather than sent now, so it arrives after start() or the error
        // handler has returned.
        QMetaObject::invokeMethod(
            this, [this, reason] { deliverFailure(reason); }, Qt::QueuedConnection);
        return;
    }
    qCDebug(lcMap) << reason << "- using the fixed position";
    QMetaObject::invokeMethod(
        this, [this] { deliverFix(m_fixed->latitude(), m_fixed->longitude()); }, Qt::QueuedConnection);
}

// --- HttpGeoCodeSearch -----------------------------------------------------------------------

namespace {
std::optional<double> numberAt(const JsonValue &value)
{
    if (!value.isNumber())
        return std::nullopt;
    bool ok = false;
    const double d = value.numberText().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// The answer's JSON object and its code: the "status" (0 = success), or a client-side failure.
std::pair<int, JsonValue> readAnswer(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        // Not the error text: it holds the request address, key included.
        qCInfo(lcMap) << "geocoder request failed:" << reply->error()
                      << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return {GeoCodeSearch::NetworkError, {}};
    }
    const auto json = QvJsonUtility::jsonValueFromUtf8(reply->readAll());
    // A reply that is not JSON, or has no numeric status, is BadAnswer even when the HTTP exchange
    // succeeded.
    if (!json || !json->isObject() || !(*json)["status"].isNumber()) {
        qCInfo(lcMap) << "geocoder answer unreadable";
        return {GeoCodeSearch::BadAnswer, {}};
    }
    const qint64 status = (*json)["status"].intReading();
    // Example: status 302 is passed on as code 302. A status outside the int range becomes
    // BadAnswer, because cutting it to an int could turn it into 0, which means success.
    if (status != 0) {
        const bool fits =
            status >= std::numeric_limits<int>::min() && status <= std::numeric_limits<int>::max();
        return {fits ? int(status) : int(GeoCodeSearch::BadAnswer), {}};
    }
    // The result can still be absent or of any type; each finish handler checks the fields it
    // reads.
    return {0, (*json)["result"]};
}
} // namespace

HttpGeoCodeSearch::HttpGeoCodeSearch(const QUrl &geocoderUrl, const QString &key,
                                     QNetworkAccessManager *network, QObject *parent)
    : GeoCodeSearch(parent), m_url(geocoderUrl), m_key(key), m_network(network)
{
}

HttpGeoCodeSearch::~HttpGeoCodeSearch()
{
    // Requests still running are dropped without a result.
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_replies)) {
        // The QPointer is null once a reply has already been deleted.
        if (reply) {
            // Disconnecting first stops the finished signal that abort() raises from running a
            // finish handler and sending a result during destruction.
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }
}

QNetworkReply *HttpGeoCodeSearch::send(const QList<std::pair<QString, QString>> &items)
{
    const QString scheme = m_url.scheme().toLower();
    // m_network is a QPointer, so a network manager that has been destroyed also refuses the
    // request.
    if (!m_network || m_key.isEmpty() || !m_url.isValid() || (scheme != u"http" && scheme != u"https") ||
        !AppState::networkAvailable()) {
        qCInfo(lcMap) << "geocoder request not sent: no key, no network or no http(s) URL";
        return nullptr;
    }
    QUrl url = m_url;
    QUrlQuery query(url);
    for (const auto &[name, value] : items)
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    query.addQueryItem(QStringLiteral("output"), QStringLiteral("json"));
    query.addQueryItem(QStringLiteral("ak"), QString::fromLatin1(QUrl::toPercentEncoding(m_key)));
    url.setQuery(query);

    QNetworkRequest request(url);
    // A transfer that stalls for TimeoutMs ends with an error, which readAnswer reports as
    // NetworkError.
    request.setTransferTimeout(TimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    // Pruning the replies that are already deleted keeps the list from growing with every request.
    m_replies.removeIf([](const QPointer<QNetworkReply> &r) { return r.isNull(); });
    m_replies.append(reply);
    return reply;
}

bool HttpGeoCodeSearch::geoCode(const QString &city, const QString &address)
{
    if (address.isEmpty())
        return false;
    QNetworkReply *reply = send({{QStringLiteral("address"), address}, {QStringLiteral("city"), city}});
    if (!reply)
        return false;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { geoCodeFinished(reply); });
    return true;
}

bool HttpGeoCodeSearch::reverseGeoCode(double latitude, double longitude)
{
    if (!QGeoCoordinate(latitude, longitude).isValid())
        return false;
    // Example: 31.23 and 121.47 become "31.230000,121.470000".
    const QString location = QString::asprintf("%f,%f", latitude, longitude);
    // The fix is passed on as the device gives it (WGS84); the service is told so.
    QNetworkReply *reply = send(
        {{QStringLiteral("location"), location}, {QStringLiteral("coordtype"), QStringLiteral("wgs84ll")}});
    if (!reply)
        return false;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { reverseFinished(reply); });
    return true;
}

void HttpGeoCodeSearch::geoCodeFinished(QNetworkReply *reply)
{
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    auto [code, result] = readAnswer(reply);
    if (code != 0) {
        emit onGetGeoCodeResult(code, 0, 0);
        return;
    }
    // A missing lat or lng, one that is not a finite number, or a pair out of range gives
    // BadAnswer with 0, 0.
    const auto lat = numberAt(result["location"]["lat"]);
    const auto lng = numberAt(result["location"]["lng"]);
    if (!lat || !lng || !QGeoCoordinate(*lat, *lng).isValid()) {
        emit onGetGeoCodeResult(BadAnswer, 0, 0);
        return;
    }
    emit onGetGeoCodeResult(0, *lat, *lng);
}

void HttpGeoCodeSearch::reverseFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    auto [code, result] = readAnswer(reply);
    if (code != 0) {
        emit onGetReverseGeoCodeResult(code, QString(), QString());
        return;
    }
    const JsonValue address = result["formatted_address"];
    const JsonValue city = result["addressComponent"]["city"];
    // Only the city must be a string; formatted_address is passed on through toString() whatever
    // it holds.
    if (!result.isObject() || !city.isString()) {
        emit onGetReverseGeoCodeResult(BadAnswer, QString(), QString());
        return;
    }
    emit onGetReverseGeoCodeResult(0, address.toString(), city.toString());
}

// --- DesktopMapManager -----------------------------------------------------------------------

DesktopMapManager::DesktopMapManager(const MapOptions &options, QObject *parent)
    : MapManager(parent), m_options(options)
{
}

bool DesktopMapManager::start(const QString &key)
{
    // An empty key is refused and any earlier key is kept.
    if (key.isEmpty())
        return false;
    m_key = key;
    return true;
}

LocationService *DesktopMapManager::createLocationService(QObject *parent)
{
    // While the backend is held, the service is recorded through a QPointer, so a service deleted
    // before loadBackend is skipped.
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
    // The flag is cleared and the list taken before attaching, so a service made from here on gets
    // its source at once.
    m_backendHeld = false;
    const QList<QPointer<DesktopLocationService>> awaiting = std::exchange(m_awaiting, {});
    for (const QPointer<DesktopLocationService> &service : awaiting) {
        if (service)
            service->attachSource(makeSource());
    }
}

QGeoPositionInfoSource *DesktopMapManager::makeSource()
{
    QGeoPositionInfoSource *source = nullptr;
    // A readable NMEA log comes first; when it cannot be opened, the system source is tried if
    // that is allowed.
    if (!m_options.nmeaFile.isEmpty()) {
        auto file = std::make_unique<QFile>(m_options.nmeaFile);
        if (file->open(QIODevice::ReadOnly)) {
            auto *nmea = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
            // The file becomes the NMEA source's child and goes away with it.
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
    // The key is read when the search is made, so a search made before start() has an empty key
    // and refuses every request.
    return new HttpGeoCodeSearch(m_options.geocoderUrl, m_key, &m_network, parent);
}
