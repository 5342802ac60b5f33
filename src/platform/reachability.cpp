#include "reachability.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

Q_LOGGING_CATEGORY(lcReachability, "shop.platform.reachability")

namespace {
QPointer<ReachabilityMonitor> &installedMonitor()
{
    static QPointer<ReachabilityMonitor> monitor;
    return monitor;
}

QPointer<ReachabilityMonitor> &desktopMonitor()
{
    static QPointer<ReachabilityMonitor> monitor;
    return monitor;
}
} // namespace

ReachabilityMonitor *ReachabilityMonitor::shared()
{
    if (installedMonitor())
        return installedMonitor();
    if (!desktopMonitor()) {
        auto *monitor = new DesktopReachability(nullptr, QCoreApplication::instance());
        monitor->loadBackend();
        desktopMonitor() = monitor;
    }
    return desktopMonitor();
}

void ReachabilityMonitor::setShared(ReachabilityMonitor *monitor)
{
    installedMonitor() = monitor;
}

bool ReachabilityMonitor::isReachable() const
{
    const QString state = stateText();
    return state == WiFi || state == WWAN;
}

NetworkInformationSource::NetworkInformationSource(QObject *parent) : ReachabilitySource(parent)
{
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        m_info = QNetworkInformation::instance();
    if (!m_info) {
        qCInfo(lcReachability) << "no network information backend; the network counts as reachable";
        return;
    }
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

namespace {

int openRouteSocket(quint32 groups)
{
    const int fd =
        ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | (groups ? SOCK_NONBLOCK : 0), NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The route's table: the attribute when present (tables above 255), else the header's.
quint32 routeTable(const rtmsg *route, const char *attributes, int length)
{
    quint32 table = route->rtm_table;
    for (auto *attribute = reinterpret_cast<const rtattr *>(attributes); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == RTA_TABLE && RTA_PAYLOAD(attribute) >= sizeof(quint32))
            std::memcpy(&table, RTA_DATA(attribute), sizeof table);
    }
    return table;
}

} // namespace

RouteReachabilitySource::RouteReachabilitySource(QObject *parent) : ReachabilitySource(parent)
{
    m_events = openRouteSocket(RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE);
    m_query = openRouteSocket(0);
    if (m_query >= 0) {
        // The kernel answers a dump at once; the limit only guards against a wait that never ends.
        timeval limit{1, 0};
        ::setsockopt(m_query, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    if (m_events < 0 || m_query < 0 || !readTable()) {
        qCInfo(lcReachability) << "the routing table cannot be read:" << std::strerror(errno);
        return;
    }
    m_available = true;
    auto *notifier = new QSocketNotifier(m_events, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &RouteReachabilitySource::onEvents);
}

RouteReachabilitySource::~RouteReachabilitySource()
{
    for (const int fd : {m_events, m_query}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool RouteReachabilitySource::available() const
{
    return m_available;
}

QNetworkInformation::Reachability RouteReachabilitySource::reachability() const
{
    if (!m_available)
        return QNetworkInformation::Reachability::Unknown;
    return m_online ? QNetworkInformation::Reachability::Online
                    : QNetworkInformation::Reachability::Disconnected;
}

QNetworkInformation::TransportMedium RouteReachabilitySource::transportMedium() const
{
    return QNetworkInformation::TransportMedium::Unknown;
}

RouteReachabilitySource::Scan RouteReachabilitySource::scanRouteMessages(const char *bytes, qsizetype size,
                                                                         quint32 sequence)
{
    Scan scan;
    int left = int(qMin<qsizetype>(size, INT_MAX));
    for (auto *message = reinterpret_cast<const nlmsghdr *>(bytes); left > 0;
         message = NLMSG_NEXT(message, left)) {
        if (!NLMSG_OK(message, left)) {
            scan.failed = true; // cut short
            break;
        }
        if (message->nlmsg_seq != sequence)
            continue; // left from an earlier dump
        if (message->nlmsg_flags & NLM_F_DUMP_INTR)
            scan.interrupted = true;
        if (message->nlmsg_type == NLMSG_DONE) {
            scan.done = true;
            break;
        }
        if (message->nlmsg_type == NLMSG_ERROR) {
            scan.failed = true;
            scan.done = true;
            break;
        }
        if (message->nlmsg_type != RTM_NEWROUTE || message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) {
            continue;
        }
        const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(message));
        const int attributesLength = int(message->nlmsg_len - NLMSG_LENGTH(sizeof(rtmsg)));
        if (route->rtm_dst_len == 0 && route->rtm_type == RTN_UNICAST &&
            routeTable(route, reinterpret_cast<const char *>(RTM_RTA(route)), attributesLength) !=
                RT_TABLE_LOCAL)
            scan.defaultRoute = true;
    }
    return scan;
}

bool RouteReachabilitySource::readTable()
{
    struct
    {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = ++m_sequence;
    request.route.rtm_family = AF_UNSPEC;
    if (::send(m_query, &request, request.header.nlmsg_len, 0) < 0)
        return false;

    alignas(nlmsghdr) char buffer[32768];
    bool defaultRoute = false;
    bool interrupted = false;
    for (;;) {
        const ssize_t got = ::recv(m_query, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        const Scan scan = scanRouteMessages(buffer, got, m_sequence);
        if (scan.failed)
            return false;
        defaultRoute = defaultRoute || scan.defaultRoute;
        interrupted = interrupted || scan.interrupted;
        if (scan.done)
            break;
    }
    if (interrupted)
        return false; // the table changed meanwhile: that change's event reads it again
    m_online = defaultRoute;
    return true;
}

void RouteReachabilitySource::onEvents()
{
    // Only the fact that routes changed matters: drop the messages (an overflow included) and read
    // the table again.
    char buffer[8192];
    while (::recv(m_events, buffer, sizeof buffer, 0) > 0 || errno == ENOBUFS || errno == EINTR) {
    }
    const bool before = m_online;
    if (readTable() && m_online != before)
        emit changed();
}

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
    if (auto *routes = new RouteReachabilitySource(this); routes->available())
        m_source = routes;
    else
        delete routes;
    if (!m_source)
        m_source = new NetworkInformationSource(this);
    connect(m_source, &ReachabilitySource::changed, this, &DesktopReachability::onSourceChanged);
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
    case R::Unknown:
        break;
    }
    return NotInitialized;
}

QString DesktopReachability::stateText() const
{
    if (!m_source)
        return NotInitialized;
    if (!m_source->available())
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
    if (!m_notifying)
        return;
    // The backend reports reachability and medium separately; report only a change of the state.
    const QString state = stateText();
    if (state == m_lastReported)
        return;
    m_lastReported = state;
    emit reachabilityChanged();
}
