/*
 * Sends geocoding and reverse-geocoding GET requests to a web API and turns the JSON answers into
 * result signals. send() checks the preconditions, builds the query and records the reply.
 * geoCode() and reverseGeoCode() each connect the reply's finished signal to a handler, which
 * reads the answer through readAnswer() and emits one result signal. The list of replies holds
 * QPointers, so the destructor can abort the requests still running and skip replies that are
 * already deleted.
 */
#include "httpgeocodesearch.h"

#include "appstate.h"
#include "maplog.h"
#include "qvjsonutility.h"

#include <QGeoCoordinate>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace {
std::optional<double> numberAt(const JsonValue &value)
{
    // Only JSON numbers count. numberText() is read as a double, and values that are not finite,
    // such as an overflow to infinity, are refused.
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
    // This covers transport failures, HTTP error statuses and the transfer time-out.
    if (reply->error() != QNetworkReply::NoError) {
        // Not the error text: it holds the request address, key included.
        qCInfo(lcMap) << "geocoder request failed:" << reply->error()
                      << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return {GeoCodeSearch::NetworkError, {}};
    }
    const auto json = QvJsonUtility::jsonValueFromUtf8(reply->readAll());
    // The status must be present and a number; for example, {"status":"0"} gives BadAnswer.
    if (!json || !json->isObject() || !(*json)["status"].isNumber()) {
        qCInfo(lcMap) << "geocoder answer unreadable";
        return {GeoCodeSearch::BadAnswer, {}};
    }
    const qint64 status = (*json)["status"].intReading();
    if (status != 0) {
        // A status outside the int range, for example 5000000000, cannot be passed on as a code,
        // so it becomes BadAnswer.
        const bool fits =
            status >= std::numeric_limits<int>::min() && status <= std::numeric_limits<int>::max();
        return {fits ? int(status) : int(GeoCodeSearch::BadAnswer), {}};
    }
    // On status 0 the "result" member is returned as it is; each handler checks its shape.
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
        if (reply) {
            // Disconnecting first keeps abort(), which makes the reply finish, from calling the
            // handlers on an object that is being destroyed.
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }
}

QNetworkReply *HttpGeoCodeSearch::send(const QList<std::pair<QString, QString>> &items)
{
    const QString scheme = m_url.scheme().toLower();
    // Each of these refuses the request before anything is sent.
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
    // A transfer that makes no progress for TimeoutMs is aborted, and readAnswer() then reports
    // NetworkError.
    request.setTransferTimeout(TimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    // Dead pointers are removed on each send, so the list does not keep growing with finished
    // replies.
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
    // A valid coordinate has latitude in [-90, 90] and longitude in [-180, 180]; NaN is invalid.
    if (!QGeoCoordinate(latitude, longitude).isValid())
        return false;
    // "%f" gives six decimals; for example, 31.23, 121.47 becomes "31.230000,121.470000".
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
    // deleteLater() lets the reply still be read below; it is freed after control returns to the
    // event loop.
    reply->deleteLater();
    auto [code, result] = readAnswer(reply);
    if (code != 0) {
        emit onGetGeoCodeResult(code, 0, 0);
        return;
    }
    const auto lat = numberAt(result["location"]["lat"]);
    const auto lng = numberAt(result["location"]["lng"]);
    // Coordinates that are out of range count as BadAnswer even when the status is 0.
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
    // Only the city must be a string; formatted_address is passed through toString() as it comes.
    if (!result.isObject() || !city.isString()) {
        emit onGetReverseGeoCodeResult(BadAnswer, QString(), QString());
        return;
    }
    emit onGetReverseGeoCodeResult(0, address.toString(), city.toString());
}
