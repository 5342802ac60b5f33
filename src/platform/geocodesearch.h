#pragma once

#include <QObject>
#include <QString>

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
