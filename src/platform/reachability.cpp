/*
 * Implements the shared reachability monitor and the two sources the desktop monitor can read.
 * shared() answers an installed monitor, or builds a DesktopReachability once for the configured
 * endpoint's host and loads its backend. That backend prefers the routing-table source and falls
 * back to QNetworkInformation when the table cannot be read. A source signals changed(). The
 * monitor maps its reachability and transport medium to one of four state texts and, once
 * startNotifier() has run, queues a first report and then emits reachabilityChanged() only when
 * the text differs from the last one it reported.
 */
#include "reachability.h"

#include "config.h"
#include "routetable.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lcReachability, "shop.platform.reachability")

namespace {
// Held in a QPointer, so a destroyed installed monitor reads as null and shared() falls back to
// the desktop one.
QPointer<ReachabilityMonitor> &installedMonitor()
{
    static QPointer<ReachabilityMonitor> monitor;
    return monitor;
}

// Kept apart from the installed monitor, so installing a fake and then passing nullptr returns to
// the same desktop monitor instead of building another.
QPointer<ReachabilityMonitor> &desktopMonitor()
{
    static QPointer<ReachabilityMonitor> monitor;
    return monitor;
}
} // namespace

ReachabilityMonitor *ReachabilityMonitor::shared()
{
    // An installed monitor wins even after the desktop one exists.
    if (installedMonitor())
        return installedMonitor();
    if (!desktopMonitor()) {
        // Made without a source, so the constructor connects nothing. The host must be set before
        // loadBackend(), because the route source copies it when it is made.
        auto *monitor = new DesktopReachability(nullptr, QCoreApplication::instance());
        monitor->setServiceHost(Config::current().endpoint.host());
        monitor->loadBackend();
        desktopMonitor() = monitor;
    }
    return desktopMonitor();
}

void ReachabilityMonitor::setShared(ReachabilityMonitor *monitor)
{
    installedMonitor() = monitor;
}

// "Not initialized" and "Not available" both count as unreachable.
bool ReachabilityMonitor::isReachable() const
{
    const QString state = stateText();
    return state == WiFi || state == WWAN;
}

NetworkInformationSource::NetworkInformationSource(QObject *parent) : ReachabilitySource(parent)
{
    // When no plugin offers the Reachability feature, m_info stays null and this source reports
    // itself unavailable.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        m_info = QNetworkInformation::instance();
    if (!m_info) {
        qCInfo(lcReachability) << "no network information backend; the network counts as reachable";
        return;
    }
    // A change of medium alone, say from Ethernet to Cellular, also signals. The monitor drops the
    // signals that leave its state text unchanged.
    connect(m_info, &QNetworkInformation::reachabilityChanged, this, &ReachabilitySource::changed);
    connect(m_info, &QNetworkInformation::transportMediumChanged, this, &ReachabilitySource::changed);
}

bool NetworkInformationSource::available() const
{
    return !m_info.isNull();
}

QNetworkInformation::Reachability NetworkInformationSource::reachability() const
{
    return m_info ? m_info->reachability() : QNetworkInformation::Reachability::Unknown;
}

QNetworkInformation::TransportMedium NetworkInformationSource::transportMedium() const
{
    return m_info ? m_info->transportMedium() : QNetworkInformation::TransportMedium::Unknown;
}

// Without a table it makes a KernelRouteTable; setParent() below makes this source own a passed-in
// table as well.
RouteReachabilitySource::RouteReachabilitySource(const QString &serviceHost, RouteTable *table,
                                                 QObject *parent)
    : ReachabilitySource(parent), m_host(serviceHost), m_table(table ? table : new KernelRouteTable(this))
{
    m_table->setParent(this);
    // A first refresh that gets no answer (for instance a dump the kernel marks as interrupted)
    // also leaves the source unavailable, so loadBackend() falls back to QNetworkInformation.
    if (!m_table->available() || !refresh()) {
        qCInfo(lcReachability) << "the routing table cannot be read";
        return;
    }
    m_available = true;
    connect(m_table, &RouteTable::changed, this, &RouteReachabilitySource::onTableChanged);
}

bool RouteReachabilitySource::available() const
{
    return m_available;
}

// Only Online or Disconnected once available; this source never yields Local or Site.
QNetworkInformation::Reachability RouteReachabilitySource::reachability() const
{
    if (!m_available)
        return QNetworkInformation::Reachability::Unknown;
    return m_online ? QNetworkInformation::Reachability::Online
                    : QNetworkInformation::Reachability::Disconnected;
}

// With an Unknown medium, stateTextFor() maps Online to "WiFi".
QNetworkInformation::TransportMedium RouteReachabilitySource::transportMedium() const
{
    return QNetworkInformation::TransportMedium::Unknown;
}

bool RouteReachabilitySource::isLoopbackHost(const QString &host)
{
    // Lowercased, so "LocalHost" and "api.localhost" match but "localhost.shop" does not. A text
    // that is not an address parses as a null QHostAddress and yields false.
    const QString name = host.toLower();
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

bool RouteReachabilitySource::refresh()
{
    // A loopback host never asks the table, so it stays online without any route.
    if (isLoopbackHost(m_host)) {
        m_online = true;
        return true;
    }
    const QHostAddress address(m_host);
    // A literal address asks for a route to it; a host name asks only whether a default route
    // exists.
    const std::optional<bool> answer =
        address.isNull() ? m_table->hasDefaultRoute() : m_table->routeTo(address);
    // No answer keeps m_online from the last answer.
    if (!answer)
        return false;
    m_online = *answer;
    return true;
}

// Emits only on a flip of m_online, so table changes that leave the answer unchanged stay silent.
void RouteReachabilitySource::onTableChanged()
{
    const bool before = m_online;
    if (refresh() && m_online != before)
        emit changed();
}

// A given source is owned and connected here, and loadBackend() then returns at once.
DesktopReachability::DesktopReachability(ReachabilitySource *source, QObject *parent)
    : ReachabilityMonitor(parent)
{
    if (source) {
        m_source = source;
        m_source->setParent(this);
        connect(m_source, &ReachabilitySource::changed, this, &DesktopReachability::onSourceChanged);
    }
}

void DesktopReachability::loadBackend()
{
    if (m_source)
        return;
    // An unavailable route source is deleted at once, its KernelRouteTable child with it, which
    // closes its sockets.
    if (auto *routes = new RouteReachabilitySource(m_serviceHost, nullptr, this); routes->available())
        m_source = routes;
    else
        delete routes;
    // The fallback is kept even without a backend; its available() is then false and stateText()
    // answers "WiFi".
    if (!m_source)
        m_source = new NetworkInformationSource(this);
    connect(m_source, &ReachabilitySource::changed, this, &DesktopReachability::onSourceChanged);
    // A notifier started before the backend loaded gets its first report now.
    if (m_notifying)
        postReport();
}

QString DesktopReachability::stateTextFor(QNetworkInformation::Reachability reachability,
                                          QNetworkInformation::TransportMedium medium)
{
    using R = QNetworkInformation::Reachability;
    switch (reachability) {
    case R::Online:
        return medium == QNetworkInformation::TransportMedium::Cellular ? WWAN : WiFi;
    case R::Disconnected:
    case R::Local:
    case R::Site:
        return NotAvailable;
    // Unknown leaves the switch and ends as "Not initialized".
    case R::Unknown:
        break;
    }
    return NotInitialized;
}

QString DesktopReachability::stateText() const
{
    if (!m_source)
        return NotInitialized;
    // The loopback check comes after the null check, so a loopback host still reads "Not
    // initialized" until a source exists.
    if (!m_source->available() || RouteReachabilitySource::isLoopbackHost(m_serviceHost))
        return WiFi;
    return stateTextFor(m_source->reachability(), m_source->transportMedium());
}

void DesktopReachability::startNotifier()
{
    m_notifying = true;
    // Every start posts the current state, after the caller's current work; without a source the
    // report waits for loadBackend().
    if (m_source)
        postReport();
}

void DesktopReachability::postReport()
{
    // Each call queues one report, even for an unchanged state. m_lastReported is set when the
    // report runs, so it holds the text actually emitted.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_lastReported = stateText();
            emit reachabilityChanged();
        },
        Qt::QueuedConnection);
}

void DesktopReachability::onSourceChanged()
{
    // Before startNotifier() no change is reported, even with a source loaded.
    if (!m_notifying)
        return;
    // The backend reports reachability and medium separately; report only a change of the state.
    const QString state = stateText();
    if (state == m_lastReported)
        return;
    m_lastReported = state;
    emit reachabilityChanged();
}
