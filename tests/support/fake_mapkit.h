#pragma once

#include "geocodesearch.h"
#include "locationservice.h"
#include "mapmanager.h"

#include <QList>
#include <QPointer>
#include <QStringList>

// A location service driven by the test. Fixes go through the real distance filter.
class FakeLocationService : public LocationService
{
    Q_OBJECT
public:
    using LocationService::LocationService;

    // A raw fix from the "device"; reported only while running and when it passes the filter.
    void deliverFix(double latitude, double longitude) { LocationService::deliverFix(latitude, longitude); }
    void fail(const QString &error) { deliverFailure(error); }

    int startCount() const { return m_starts; }
    int stopCount() const { return m_stops; }

protected:
    void startUpdates() override { ++m_starts; }
    void stopUpdates() override { ++m_stops; }

private:
    int m_starts = 0;
    int m_stops = 0;
};

// A search object that records its requests; the test answers them.
class FakeGeoCodeSearch : public GeoCodeSearch
{
    Q_OBJECT
public:
    struct GeoCodeRequest
    {
        QString city;
        QString address;
    };
    struct ReverseRequest
    {
        double latitude = 0;
        double longitude = 0;
    };

    using GeoCodeSearch::GeoCodeSearch;

    bool geoCode(const QString &city, const QString &address) override
    {
        m_geoCodes.append({city, address});
        return m_sendAnswer;
    }
    bool reverseGeoCode(double latitude, double longitude) override
    {
        m_reverses.append({latitude, longitude});
        return m_sendAnswer;
    }

    // What the next requests answer (true: "sent").
    void setSendAnswer(bool sent) { m_sendAnswer = sent; }
    void finishGeoCode(int code, double latitude, double longitude)
    {
        emit onGetGeoCodeResult(code, latitude, longitude);
    }
    void finishReverseGeoCode(int code, const QString &address, const QString &city)
    {
        emit onGetReverseGeoCodeResult(code, address, city);
    }

    const QList<GeoCodeRequest> &geoCodeRequests() const { return m_geoCodes; }
    const QList<ReverseRequest> &reverseRequests() const { return m_reverses; }

private:
    bool m_sendAnswer = true;
    QList<GeoCodeRequest> m_geoCodes;
    QList<ReverseRequest> m_reverses;
};

// A map manager that records start keys and hands out fakes, keeping track of each one made.
class FakeMapManager : public MapManager
{
    Q_OBJECT
public:
    using MapManager::MapManager;

    // Answers false for an empty key, else the answer set (true by default).
    bool start(const QString &key) override
    {
        m_keys.append(key);
        return !key.isEmpty() && m_startAnswer;
    }
    LocationService *createLocationService(QObject *parent = nullptr) override
    {
        auto *service = new FakeLocationService(parent);
        m_locations.append(service);
        emit locationServiceCreated(service);
        return service;
    }
    GeoCodeSearch *createGeoCodeSearch(QObject *parent = nullptr) override
    {
        auto *search = new FakeGeoCodeSearch(parent);
        m_searches.append(search);
        emit geoCodeSearchCreated(search);
        return search;
    }

    void setStartAnswer(bool answer) { m_startAnswer = answer; }
    const QStringList &startKeys() const { return m_keys; }
    // Every object made, in order (null once destroyed).
    const QList<QPointer<FakeLocationService>> &locationServices() const { return m_locations; }
    const QList<QPointer<FakeGeoCodeSearch>> &geoCodeSearches() const { return m_searches; }
    FakeGeoCodeSearch *lastSearch() const
    {
        return m_searches.isEmpty() ? nullptr : m_searches.last().data();
    }
    FakeLocationService *lastLocationService() const
    {
        return m_locations.isEmpty() ? nullptr : m_locations.last().data();
    }

signals:
    void locationServiceCreated(FakeLocationService *service);
    void geoCodeSearchCreated(FakeGeoCodeSearch *search);

private:
    bool m_startAnswer = true;
    QStringList m_keys;
    QList<QPointer<FakeLocationService>> m_locations;
    QList<QPointer<FakeGeoCodeSearch>> m_searches;
};
