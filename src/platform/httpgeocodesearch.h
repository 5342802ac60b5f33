#pragma once

#include "geocodesearch.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <utility>

class QNetworkReply;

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
