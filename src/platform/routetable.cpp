/*
 * Reads the Linux routing table over two NETLINK_ROUTE sockets. The first is non-blocking and
 * bound to the IPv4 and IPv6 route groups; its readiness drives onEvents(), which drains it and
 * emits changed(). The second is a blocking query socket with a one-second receive limit.
 * routeTo() sends a lookup for one address, and hasDefaultRoute() dumps the whole table. Each
 * question takes the next sequence number, and the static scanners read only messages carrying it,
 * so replies left from abandoned questions are skipped. Any failure to send, receive or parse
 * gives no answer instead of a guess.
 */
#include "routetable.h"

#include <QSocketNotifier>
#include <QtEndian>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

int openRouteSocket(quint32 groups)
{
    // A socket with groups is non-blocking so the drain loop in onEvents() ends once the queue is
    // empty. The query socket, without groups, blocks up to its receive limit.
    const int fd =
        ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | (groups ? SOCK_NONBLOCK : 0), NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    // nl_pid stays 0, so the kernel assigns the port id on bind.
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
    // When several RTA_TABLE attributes are present the last one wins. One shorter than four bytes
    // is ignored, and the header's value stands.
    quint32 table = route->rtm_table;
    for (auto *attribute = reinterpret_cast<const rtattr *>(attributes); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == RTA_TABLE && RTA_PAYLOAD(attribute) >= sizeof(quint32))
            std::memcpy(&table, RTA_DATA(attribute), sizeof table);
    }
    return table;
}

// Receives one datagram of a reply; false on failure (the limit on the query socket included).
qsizetype receive(int fd, char *buffer, size_t size)
{
    // Retries only on EINTR. A receive limit that expires returns -1 like any other failure, and 0
    // passes through as well; callers treat both as no answer.
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        return got;
    }
}

} // namespace

KernelRouteTable::KernelRouteTable(QObject *parent) : RouteTable(parent)
{
    // Both sockets must open for the table to be available. A socket that opened while the other
    // failed stays open until the destructor closes it.
    m_events = openRouteSocket(RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE);
    m_query = openRouteSocket(0);
    if (m_query >= 0) {
        // The kernel answers at once; the limit only guards against a wait that never ends.
        timeval limit{1, 0};
        ::setsockopt(m_query, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    if (m_events < 0 || m_query < 0)
        return;
    m_available = true;
    // The notifier is a child of the table and goes with it.
    auto *notifier = new QSocketNotifier(m_events, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &KernelRouteTable::onEvents);
}

KernelRouteTable::~KernelRouteTable()
{
    for (const int fd : {m_events, m_query}) {
        if (fd >= 0)
            ::close(fd);
    }
}

KernelRouteTable::Scan KernelRouteTable::scanRouteMessages(const char *bytes, qsizetype size, quint32 sequence)
{
    Scan scan;
    // Clamped because the NLMSG macros keep the remaining length in an int.
    int left = int(qMin<qsizetype>(size, INT_MAX));
    for (auto *message = reinterpret_cast<const nlmsghdr *>(bytes); left > 0;
         message = NLMSG_NEXT(message, left)) {
        // NLMSG_OK fails when the header or its declared length runs past the bytes left, that is,
        // a truncated reply.
        if (!NLMSG_OK(message, left)) {
            scan.failed = true; // cut short
            break;
        }
        if (message->nlmsg_seq != sequence)
            continue; // left from an earlier dump
        // Checked before the type, so a final NLMSG_DONE that carries the flag still marks the
        // scan interrupted.
        if (message->nlmsg_flags & NLM_F_DUMP_INTR)
            scan.interrupted = true;
        if (message->nlmsg_type == NLMSG_DONE) {
            scan.done = true;
            break;
        }
        // An error ends the dump as well, so the caller stops reading and gives no answer.
        if (message->nlmsg_type == NLMSG_ERROR) {
            scan.failed = true;
            scan.done = true;
            break;
        }
        // Other types, and route messages too short to hold an rtmsg, are skipped.
        if (message->nlmsg_type != RTM_NEWROUTE || message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) {
            continue;
        }
        const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(message));
        // The attributes are what follows the rtmsg inside this message.
        const int attributesLength = int(message->nlmsg_len - NLMSG_LENGTH(sizeof(rtmsg)));
        // A default route has prefix length 0 and is unicast. For example, a default route in the
        // main table counts; a blackhole default, or a length-0 route in the local table, does
        // not.
        if (route->rtm_dst_len == 0 && route->rtm_type == RTN_UNICAST &&
            routeTable(route, reinterpret_cast<const char *>(RTM_RTA(route)), attributesLength) !=
                RT_TABLE_LOCAL)
            scan.defaultRoute = true;
    }
    return scan;
}

// The first message with the right sequence that is an error or a route decides the answer.
std::optional<bool> KernelRouteTable::scanLookupReply(const char *bytes, qsizetype size, quint32 sequence)
{
    int left = int(qMin<qsizetype>(size, INT_MAX));
    for (auto *message = reinterpret_cast<const nlmsghdr *>(bytes); left > 0;
         message = NLMSG_NEXT(message, left)) {
        if (!NLMSG_OK(message, left))
            return std::nullopt; // cut short
        if (message->nlmsg_seq != sequence)
            continue;
        if (message->nlmsg_type == NLMSG_ERROR) {
            if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                return std::nullopt;
            const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(message));
            if (error->error == 0)
                continue; // an acknowledgement, not the answer
            // Any nonzero error, such as "network unreachable", means no route.
            return false;
        }
        if (message->nlmsg_type == RTM_NEWROUTE && message->nlmsg_len >= NLMSG_LENGTH(sizeof(rtmsg))) {
            const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(message));
            // RTN_LOCAL is an address of this machine. Unreachable, prohibit and blackhole types
            // give false.
            return route->rtm_type == RTN_UNICAST || route->rtm_type == RTN_LOCAL;
        }
    }
    // No message for this sequence in the datagram: routeTo() reads the next one.
    return std::nullopt;
}

std::optional<bool> KernelRouteTable::routeTo(const QHostAddress &address)
{
    if (!m_available)
        return std::nullopt;
    bool isV4 = false;
    // isV4 is true for IPv4 and IPv4-mapped IPv6 addresses; everything else is sent as 16 bytes.
    const quint32 v4 = address.toIPv4Address(&isV4); // an IPv4-mapped IPv6 address too
    struct
    {
        nlmsghdr header;
        rtmsg route;
        // Sized for the larger, IPv6, destination.
        char attributes[RTA_SPACE(16)];
    } request{};
    const int length = isV4 ? 4 : 16;
    // With NLMSG_LENGTH adding the 16-byte header and sizeof(rtmsg) being 12, an IPv4 lookup is 16
    // + 12 + RTA_SPACE(4) = 8, so 36 bytes; an IPv6 lookup adds RTA_SPACE(16) = 20, so 48.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg) + RTA_SPACE(length));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    // The counter is unsigned and wraps. Each question gets a new number, which is how stale
    // replies are told apart.
    request.header.nlmsg_seq = ++m_sequence;
    request.route.rtm_family = isV4 ? AF_INET : AF_INET6;
    // A full-length prefix (32 or 128 bits) asks about this single host.
    request.route.rtm_dst_len = quint8(length * 8);
    auto *destination = reinterpret_cast<rtattr *>(request.attributes);
    destination->rta_type = RTA_DST;
    destination->rta_len = RTA_LENGTH(length);
    if (isV4) {
        const quint32 network = qToBigEndian(v4);
        std::memcpy(RTA_DATA(destination), &network, 4);
    } else {
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        std::memcpy(RTA_DATA(destination), v6.c, 16);
    }
    // Only nlmsg_len bytes go out, so the unused IPv6 space of an IPv4 request is not sent.
    if (::send(m_query, &request, request.header.nlmsg_len, 0) < 0)
        return std::nullopt;
    // Aligned so that casting the buffer to netlink headers is valid.
    alignas(nlmsghdr) char buffer[8192];
    // Replies to earlier, abandoned questions may still wait: skip them.
    for (int tries = 0; tries < 8; ++tries) {
        const qsizetype got = receive(m_query, buffer, sizeof buffer);
        if (got <= 0)
            return std::nullopt;
        if (const std::optional<bool> answer = scanLookupReply(buffer, got, m_sequence))
            return answer;
    }
    return std::nullopt;
}

std::optional<bool> KernelRouteTable::hasDefaultRoute()
{
    if (!m_available)
        return std::nullopt;
    struct
    {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    // NLM_F_DUMP makes the kernel send the table in several datagrams that end with NLMSG_DONE.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = ++m_sequence;
    // AF_UNSPEC dumps IPv4 and IPv6 routes together.
    request.route.rtm_family = AF_UNSPEC;
    if (::send(m_query, &request, request.header.nlmsg_len, 0) < 0)
        return std::nullopt;

    alignas(nlmsghdr) char buffer[32768];
    bool defaultRoute = false;
    bool interrupted = false;
    for (;;) {
        const qsizetype got = receive(m_query, buffer, sizeof buffer);
        if (got <= 0)
            return std::nullopt;
        const Scan scan = scanRouteMessages(buffer, got, m_sequence);
        if (scan.failed)
            return std::nullopt;
        // Results gather across datagrams. Reading goes on to NLMSG_DONE even after a default
        // route shows up, so the rest of this dump does not stay queued on the socket.
        defaultRoute = defaultRoute || scan.defaultRoute;
        interrupted = interrupted || scan.interrupted;
        if (scan.done)
            break;
    }
    if (interrupted)
        return std::nullopt; // the table changed meanwhile: that change's event asks again
    return defaultRoute;
}

void KernelRouteTable::onEvents()
{
    // Only the fact that routes changed matters: drop the messages (an overflow included).
    char buffer[8192];
    // Reads until recv fails with EAGAIN on the non-blocking socket. ENOBUFS (events lost to an
    // overflow) and EINTR keep the loop going, and one changed() follows each drain.
    while (::recv(m_events, buffer, sizeof buffer, 0) > 0 || errno == ENOBUFS || errno == EINTR) {
    }
    emit changed();
}
