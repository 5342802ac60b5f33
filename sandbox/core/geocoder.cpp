/*
 * Answers geocoding requests for a demo city in a map web-API's JSON shape, without any network
 * lookup. install registers one route whose handler passes each request's query to answer. answer
 * checks the ak key, then sends the request to reverseGeoCode when a location item is present and
 * to geoCode otherwise. geoCode looks the address up in the fixed Places table and, when it finds
 * no match, derives a repeatable position inside a small district box from a digest of the text.
 * reverseGeoCode requires the point to lie in the city box and names the nearest table entry
 * within 300 metres.
 */
#include "geocoder.h"

#include "config.h"
#include "jsonvalue.h"
#include "qvjsonutility.h"
#include "sandboxserver.h"

#include <QCryptographicHash>
#include <QGeoCoordinate>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QtEndian>

#include <cmath>

namespace {

// One known demo address; district is the name reverseGeoCode reports when this place is the
// nearest one.
struct Place
{
    const char *address;
    const char *district;
    double latitude;
    double longitude;
};

// The demo data's addresses (the shops' and the orders') with their positions.
const Place Places[] = {
    {"深圳市南山区科技园南路18号", "南山区", 22.540503, 113.934528},
    {"深圳市福田区福华三路88号", "福田区", 22.543096, 114.057865},
    {"深圳市南山区科技园南区深南大道9998号", "南山区", 22.540800, 113.952700},
    {"深圳市南山区海德三道126号卓越后海中心", "南山区", 22.517700, 113.939200},
    {"深圳市南山区蛇口望海路1188号", "南山区", 22.485700, 113.922700},
    {"深圳市南山区南海大道3688号", "南山区", 22.533200, 113.929900},
    {"深圳市南山区白石路3333号", "南山区", 22.524400, 113.955600},
    {"深圳市南山区桃园路2号田厦国际中心", "南山区", 22.533000, 113.922600},
};

// Prefixed to a query address so that it can match table entries written with the city, and used
// as the start of the formatted address when no place is near.
const QString CityName = QStringLiteral("深圳市");
const QString Province = QStringLiteral("广东省");

// The demo city's rough bounds, and the district that unknown addresses are placed in.
constexpr double CityLatMin = 22.40, CityLatMax = 22.87, CityLngMin = 113.75, CityLngMax = 114.65;
// Fallback geocode positions always fall inside this box, which is smaller than the city box that
// reverseGeoCode accepts.
constexpr double DistrictLatMin = 22.50, DistrictLatMax = 22.56, DistrictLngMin = 113.90,
                 DistrictLngMax = 113.97;
// A place exactly this far from the point still counts, because reverseGeoCode compares with <=.
constexpr double NearbyMetres = 300;

// Writes the value as number text with exactly six decimals, so 113.9 becomes 113.900000, the same
// precision as the Places table.
JsonValue degrees(double value)
{
    return JsonValue::fromNumberText(QString::number(value, 'f', 6));
}

// If the conversion gives no value, the body is empty text.
QByteArray write(const JsonObject &object)
{
    return QvJsonUtility::jsonValueFromObject(JsonValue(object)).value_or(QString()).toUtf8();
}

// Failure bodies carry only status and message, with no result object.
QByteArray failure(int status, const QString &message)
{
    return write({{"status", status}, {"message", message}});
}

JsonObject location(double latitude, double longitude)
{
    return {{"lat", degrees(latitude)}, {"lng", degrees(longitude)}};
}

// Removes inner whitespace as well as leading and trailing whitespace, so "南山区 南海大道" compares
// equal to "南山区南海大道".
QString withoutBlanks(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (!c.isSpace())
            out.append(c);
    }
    return out;
}

// A fraction in [0, 1) taken from the text's digest at the given byte offset.
double fraction(const QByteArray &digest, int offset)
{
    // Reads four digest bytes as a big-endian unsigned 32-bit number and divides by 2^32. For
    // example, the bytes 80 00 00 00 give 0.5. A SHA-256 digest has 32 bytes, so offsets 0 and 4
    // stay in range.
    return double(qFromBigEndian<quint32>(digest.constData() + offset)) / 4294967296.0;
}

} // namespace

SandboxGeocoder::SandboxGeocoder(QString key) : m_key(std::move(key)) {}

// The key is checked before anything else, so a request with a wrong key gets the key error even
// when its parameters are also bad.
QByteArray SandboxGeocoder::answer(const QUrlQuery &query) const
{
    const QString key = query.queryItemValue(QStringLiteral("ak"), QUrl::FullyDecoded);
    if (key.isEmpty())
        return failure(NoKey, QStringLiteral("AK参数不存在"));
    if (key != m_key)
        return failure(WrongKey, QStringLiteral("APP不存在，AK有误请检查再重试"));
    // A location item wins over an address item. It selects reverse geocoding even when its value
    // is empty; an empty value then fails to parse and gives BadParameters.
    if (query.hasQueryItem(QStringLiteral("location")))
        return reverseGeoCode(query.queryItemValue(QStringLiteral("location"), QUrl::FullyDecoded));
    const QString address = query.queryItemValue(QStringLiteral("address"), QUrl::FullyDecoded);
    // An address made only of blanks counts as missing.
    if (withoutBlanks(address).isEmpty())
        return failure(BadParameters, QStringLiteral("请求参数非法: address"));
    return geoCode(address, query.queryItemValue(QStringLiteral("city"), QUrl::FullyDecoded));
}

QByteArray SandboxGeocoder::geoCode(const QString &address, const QString &city) const
{
    const QString wanted = withoutBlanks(address);
    const QString cityText = withoutBlanks(city);
    // The first table entry that matches wins. Only the query side has its blanks removed; the
    // table entries contain none.
    for (const Place &place : Places) {
        const QString known = QString::fromUtf8(place.address);
        // "南山区南海大道3688号" in the city "深圳市" is the same place as the full text.
        if (wanted == known || (!cityText.isEmpty() && cityText + wanted == known) ||
            CityName + wanted == known) {
            // A table hit is reported as precise, with confidence 80.
            return write({{"status", 0},
                          {"result", JsonObject{{"location", location(place.latitude, place.longitude)},
                                                {"precise", 1},
                                                {"confidence", 80},
                                                {"level", QStringLiteral("门址")}}}});
        }
    }
    // Any other address: a position in the demo district, the same every time for the same text.
    const QByteArray digest = QCryptographicHash::hash(wanted.toUtf8(), QCryptographicHash::Sha256);
    // Example: if fraction gives 0.5 for both values, the latitude is 22.50 + 0.5 × 0.06 = 22.53
    // and the longitude is 113.90 + 0.5 × 0.07 = 113.935.
    const double latitude = DistrictLatMin + fraction(digest, 0) * (DistrictLatMax - DistrictLatMin);
    const double longitude = DistrictLngMin + fraction(digest, 4) * (DistrictLngMax - DistrictLngMin);
    // precise 0 and confidence 20 mark the position as an estimate.
    return write({{"status", 0},
                  {"result", JsonObject{{"location", location(latitude, longitude)},
                                        {"precise", 0},
                                        {"confidence", 20},
                                        {"level", QStringLiteral("道路")}}}});
}

QByteArray SandboxGeocoder::reverseGeoCode(const QString &pointText) const
{
    // The text must be "lat,lng" with exactly two comma-separated parts; a single number or a
    // third part fails.
    const QStringList parts = pointText.split(QLatin1Char(','));
    bool latOk = false;
    bool lngOk = false;
    const double latitude = parts.size() == 2 ? parts[0].trimmed().toDouble(&latOk) : 0;
    const double longitude = parts.size() == 2 ? parts[1].trimmed().toDouble(&lngOk) : 0;
    // isValid rejects latitudes outside [-90, 90] and longitudes outside [-180, 180].
    const QGeoCoordinate point(latitude, longitude);
    if (!latOk || !lngOk || !point.isValid())
        return failure(BadParameters, QStringLiteral("请求参数非法: location"));
    // The bounds are inclusive, so a point lying exactly on the city edge is answered.
    if (latitude < CityLatMin || latitude > CityLatMax || longitude < CityLngMin || longitude > CityLngMax)
        return failure(OutsideArea, QStringLiteral("无结果: 不在演示城市内"));

    const Place *nearest = nullptr;
    // Starting at the radius means only places within 300 metres qualify. Because the test is <=,
    // a later place at the same distance replaces an earlier one.
    double nearestMetres = NearbyMetres;
    for (const Place &place : Places) {
        const double metres = point.distanceTo(QGeoCoordinate(place.latitude, place.longitude));
        if (metres <= nearestMetres) {
            nearest = &place;
            nearestMetres = metres;
        }
    }
    // With no place nearby, the district depends only on longitude: 114.05 gives 福田区, and 113.93
    // gives 南山区.
    const QString district = nearest
                                 ? QString::fromUtf8(nearest->district)
                                 : (longitude >= 114.0 ? QStringLiteral("福田区") : QStringLiteral("南山区"));
    const QString formatted = nearest ? QString::fromUtf8(nearest->address) : CityName + district;
    return write({{"status", 0},
                  {"result", JsonObject{{"location", location(latitude, longitude)},
                                        {"formatted_address", formatted},
                                        {"addressComponent", JsonObject{{"country", QStringLiteral("中国")},
                                                                        {"province", Province},
                                                                        {"city", CityName},
                                                                        {"district", district}}}}}});
}

void SandboxGeocoder::install(SandboxServer &server, const Config &config)
{
    // Only the path part of geocoderUrl is used for the route.
    QString path = config.geocoderUrl.path();
    if (path.isEmpty())
        path = QStringLiteral("/geocoder/v2/");
    // The handler's copy of the shared pointer keeps the geocoder alive for as long as the route
    // exists.
    auto geocoder = std::make_shared<SandboxGeocoder>(config.mapKey);
    server.addRoute(path, [geocoder](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        // The HTTP status is always 200; failures are reported only through the JSON status field.
        responder.write(geocoder->answer(request.query()), "application/json",
                        QHttpServerResponder::StatusCode::Ok);
    });
}
