/*
 * Supplies location fixes on the desktop from a Qt Positioning source, and falls back to an
 * optional fixed coordinate. A service either gets its source when it is built, or waits until
 * attachSource() hands one over; a start asked for during that wait is run again when the source
 * is attached. After the first real error from the source, the source is stopped and each later
 * start goes straight to the fixed position, or to a failure when there is none. Fallback results
 * are delivered through a queued call, so they arrive after startUpdates() has returned.
 */
#include "desktoplocationservice.h"

#include "maplog.h"

#include <QGeoPositionInfoSource>
#include <QMetaObject>

DesktopLocationService::DesktopLocationService(QGeoPositionInfoSource *source,
                                               std::optional<QGeoCoordinate> fixedPosition, QObject *parent)
    : DesktopLocationService(AwaitingSource{}, std::move(fixedPosition), parent)
{
    // Going through the awaiting constructor and then attaching means both constructors set up the
    // source along the same path.
    attachSource(source);
}

DesktopLocationService::DesktopLocationService(AwaitingSource, std::optional<QGeoCoordinate> fixedPosition,
                                               QObject *parent)
    : LocationService(parent), m_fixed(std::move(fixedPosition)), m_awaitingSource(true)
{
    // An invalid coordinate, for example one with a NaN latitude, is dropped, so that a present
    // m_fixed can always be delivered as a fix.
    if (m_fixed && !m_fixed->isValid())
        m_fixed.reset();
}

void DesktopLocationService::attachSource(QGeoPositionInfoSource *source)
{
    // waited is true only on the first attach, because that is the only time a start can have been
    // held back by startUpdates().
    const bool waited = m_awaitingSource;
    m_awaitingSource = false;
    // Ownership came with the call, so a second source cannot simply be ignored: it is deleted.
    if (m_source) {
        delete source;
        return;
    }
    m_source = source;
    if (m_source)
        connectSource();
    // Runs a start that was held back while the service waited; with a null source this goes on to
    // the fixed position.
    if (waited && isRunning())
        startUpdates();
}

void DesktopLocationService::connectSource()
{
    // Reparenting makes the service own the source and delete it along with itself.
    m_source->setParent(this);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        deliverFix(info.coordinate().latitude(), info.coordinate().longitude());
    });
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this,
            [this](QGeoPositionInfoSource::Error error) {
                // Only the first real error counts, so repeated errors cannot queue more than one
                // fallback delivery.
                if (error == QGeoPositionInfoSource::NoError || m_sourceFailed)
                    return;
                m_sourceFailed = true;
                m_source->stopUpdates();
                useFixedPosition(QStringLiteral("positioning source failed (%1)").arg(int(error)));
            });
}

void DesktopLocationService::startUpdates()
{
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
    if (m_source && !m_sourceFailed)
        m_source->stopUpdates();
}

void DesktopLocationService::useFixedPosition(const QString &reason)
{
    if (!m_fixed) {
        qCInfo(lcMap) << reason << "and no fixed position set";
        // The call is queued so that listeners get the failure after startUpdates() returns, not
        // while it is still running.
        QMetaObject::invokeMethod(
            this, [this, reason] { deliverFailure(reason); }, Qt::QueuedConnection);
        return;
    }
    qCDebug(lcMap) << reason << "- using the fixed position";
    QMetaObject::invokeMethod(
        this, [this] { deliverFix(m_fixed->latitude(), m_fixed->longitude()); }, Qt::QueuedConnection);
}
