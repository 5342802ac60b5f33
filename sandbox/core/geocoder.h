#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

class SandboxServer;
struct Config;

// The far end of the client's map kit: geocoding and reverse geocoding in the map vendor's web-API
// shape, for the demo city.
//
//   GET <path>?address=..&city=..&output=json&ak=KEY
//       {"status":0,"result":{"location":{"lat":22.540503,"lng":113.934528},"precise":1,"level":"门址"}}
//   GET <path>?location=LAT,LNG&output=json&ak=KEY
//       {"status":0,"result":{"location":{...},"formatted_address":"..","addressComponent":{"city":"深圳市",..}}}
//
// Known demo addresses answer their own position; any other address gets a position inside the demo
// district, always the same for the same text ("precise":0). A point inside the demo city answers the
// nearest demo address when one lies within 300 metres, else its district. Failures carry a non-zero
// "status" and a "message": 101 no key, 200 wrong key, 2 missing or malformed parameters,
// 4 a point outside the demo city.
class SandboxGeocoder
{
public:
    enum Status
    {
        Ok = 0,
        BadParameters = 2,
        OutsideArea = 4,
        NoKey = 101,
        WrongKey = 200
    };

    explicit SandboxGeocoder(QString key);

    // The answer's JSON text for the query of one request.
    QByteArray answer(const QUrlQuery &query) const;

    // Serves the path of config.geocoderUrl ("/geocoder/v2/" by default) with the map key of config.
    static void install(SandboxServer &server, const Config &config);

private:
    QByteArray geoCode(const QString &address, const QString &city) const;
    QByteArray reverseGeoCode(const QString &pointText) const;

    QString m_key;
};
