/*
 * Gates a location service's raw fixes. start() clears the last reported fix and starts the
 * implementation's updates. deliverFix() drops fixes that arrive while stopped or are invalid,
 * then applies the distance filter, and failures pass on only while running.
 */
#include "locationservice.h"

LocationService::LocationService(QObject *parent) : QObject(parent) {}

void LocationService::start()
{
    if (m_running)
        return;
    m_running = true;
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
