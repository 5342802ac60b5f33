/*
 * Tests the desktop reachability monitor and its route-table source without depending on the
 * machine's network state except where the real kernel table is read. ScriptedSource plays the
 * backend: each test sets a reachability and medium pair, hands the source to a
 * DesktopReachability, then reads stateText and isReachable or counts reachabilityChanged. The
 * netlink helpers build raw route, error and done messages as byte arrays for KernelRouteTable's
 * static scanners, all stamped with sequence 7 unless a row needs another dump's number.
 * procHasDefaultRoute reads /proc so the kernel-backed tests compare against this machine's own
 * table. The notifier tests rely on each startNotifier posting one queued report, and on changes
 * made while started being reported at once.
 */
#include "fake_routetable.h"
#include "reachability.h"
#include "routetable.h"
#include "waituntil.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <optional>

using R = QNetworkInformation::Reachability;
using M = QNetworkInformation::TransportMedium;

// Plays QNetworkInformation for the desktop monitor.
class ScriptedSource : public ReachabilitySource
{
public:
    // Answering false is how noBackendCountsAsWiFi shows a missing backend, which the monitor then
    // treats as reachable WiFi.
    bool available() const override { return m_available; }
    R reachability() const override { return m_reachability; }
    M transportMedium() const override { return m_medium; }

    // Both values are stored before changed is emitted, so a slot reading reachability() or
    // transportMedium() sees the new pair. Every call emits, even with unchanged values; filtering
    // repeats is left to the monitor.
    void set(R reachability, M medium)
    {
        m_reachability = reachability;
        m_medium = medium;
        emit changed();
    }
    // Emits nothing, so it only affects a monitor that reads availability after this call.
    void setAvailable(bool available) { m_available = available; }

private:
    bool m_available = true;
    // Unknown reachability is what stateText maps to "Not initialized".
    R m_reachability = R::Unknown;
    M m_medium = M::Unknown;
};

// One netlink route message as a dump reply carries it: header, route and an optional table
// attribute.
QByteArray routeMessage(quint16 type, quint32 sequence, quint8 family, quint8 dstLength, quint8 routeType,
                        quint8 table, std::optional<quint32> tableAttribute = std::nullopt,
                        quint16 flags = NLM_F_MULTI)
{
    // Space for the table attribute is RTA_SPACE of a 4-byte id, or none. With the standard Linux
    // headers, nlmsghdr is 16 bytes and rtmsg 12, so the message is 28 bytes, or 36 with the
    // attribute.
    const int attributeSpace = tableAttribute ? RTA_SPACE(sizeof(quint32)) : 0;
    // Zero-filled, so every rtmsg field not set below (protocol, scope, flags, source length)
    // reads 0.
    QByteArray bytes(NLMSG_SPACE(sizeof(rtmsg)) + attributeSpace, '\0');
    auto *header = reinterpret_cast<nlmsghdr *>(bytes.data());
    header->nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg)) + attributeSpace;
    header->nlmsg_type = type;
    header->nlmsg_flags = flags;
    header->nlmsg_seq = sequence;
    auto *route = static_cast<rtmsg *>(NLMSG_DATA(header));
    route->rtm_family = family;
    route->rtm_dst_len = dstLength;
    route->rtm_type = routeType;
    // rtm_table holds only 8 bits; a table above 255 is carried only in the RTA_TABLE attribute,
    // with RT_TABLE_UNSPEC in the header, as the "table above 255" row builds it.
    route->rtm_table = table;
    if (tableAttribute) {
        auto *attribute = RTM_RTA(route);
        attribute->rta_type = RTA_TABLE;
        attribute->rta_len = RTA_LENGTH(sizeof(quint32));
        // The id is copied in host byte order, as netlink carries it.
        std::memcpy(RTA_DATA(attribute), &*tableAttribute, sizeof(quint32));
    }
    return bytes;
}

// The default sequence 7 matches the sequence the scan tests pass, so a default route built with 6
// belongs to another dump.
QByteArray defaultRoute(quint32 sequence = 7)
{
    // A destination length of 0 makes this the default route.
    return routeMessage(RTM_NEWROUTE, sequence, AF_INET, 0, RTN_UNICAST, RT_TABLE_MAIN);
}

// The kernel's answer to a route lookup: an error message with that error number (0 an
// acknowledgement).
QByteArray errorMessage(int error, quint32 sequence = 7)
{
    // The nlmsgerr payload holds the error number and an echo of the request's header;
    // zero-filling leaves that echo empty.
    QByteArray bytes(NLMSG_SPACE(sizeof(nlmsgerr)), '\0');
    auto *header = reinterpret_cast<nlmsghdr *>(bytes.data());
    header->nlmsg_len = NLMSG_LENGTH(sizeof(nlmsgerr));
    header->nlmsg_type = NLMSG_ERROR;
    header->nlmsg_seq = sequence;
    // Netlink reports failures as negative errno values, for example -ENETUNREACH; 0 is a plain
    // acknowledgement.
    static_cast<nlmsgerr *>(NLMSG_DATA(header))->error = error;
    return bytes;
}

// An NLMSG_DONE carrying one int, flagged multipart like the dump parts it ends.
QByteArray doneMessage(quint32 sequence = 7)
{
    QByteArray bytes(NLMSG_SPACE(sizeof(int)), '\0');
    auto *header = reinterpret_cast<nlmsghdr *>(bytes.data());
    header->nlmsg_len = NLMSG_LENGTH(sizeof(int));
    header->nlmsg_type = NLMSG_DONE;
    header->nlmsg_flags = NLM_F_MULTI;
    header->nlmsg_seq = sequence;
    return bytes;
}

// Whether /proc lists a usable default route (IPv4 main table, or IPv6 not rejecting).
bool procHasDefaultRoute()
{
    // In /proc/net/route the first line is a header, hence mid(1). Fields: 1 destination, 3 flags,
    // 7 mask; a zero destination with a zero mask is the default route, and flag bit 0x1 is
    // RTF_UP.
    QFile v4(QStringLiteral("/proc/net/route"));
    if (v4.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : v4.readAll().split('\n').mid(1)) {
            const QList<QByteArray> f = line.simplified().split(' ');
            // A flags field of 0003 has bit 0x1 set, so such a default line returns true.
            if (f.size() > 7 && f[1] == "00000000" && f[7] == "00000000" && (f[3].toUInt(nullptr, 16) & 0x1))
                return true;
        }
    }
    // /proc/net/ipv6_route has no header line. Field 0 is the 32-digit destination, field 1 its
    // prefix length and field 8 the flags; 0x200 is RTF_REJECT, so an up default route that
    // rejects does not count.
    QFile v6(QStringLiteral("/proc/net/ipv6_route"));
    if (v6.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : v6.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() > 8 && f[0] == QByteArray(32, '0') && f[1] == "00") {
                const uint flags = f[8].toUInt(nullptr, 16);
                if ((flags & 0x1) && !(flags & 0x200))
                    return true;
            }
        }
    }
    // Reached also when neither file can be opened.
    return false;
}

class TestReachability : public QObject
{
    Q_OBJECT

private slots:
    void stateText_data()
    {
        QTest::addColumn<R>("reachability");
        QTest::addColumn<M>("medium");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reachable");
        // Only Online is reachable, and only Cellular reads "WWAN"; any other online medium,
        // Unknown included, reads "WiFi".
        QTest::newRow("online cellular") << R::Online << M::Cellular << "WWAN" << true;
        QTest::newRow("online wifi") << R::Online << M::WiFi << "WiFi" << true;
        QTest::newRow("online ethernet") << R::Online << M::Ethernet << "WiFi" << true;
        QTest::newRow("online unknown medium") << R::Online << M::Unknown << "WiFi" << true;
        QTest::newRow("disconnected") << R::Disconnected << M::WiFi << "Not available" << false;
        QTest::newRow("local only") << R::Local << M::Ethernet << "Not available" << false;
        QTest::newRow("site only") << R::Site << M::Cellular << "Not available" << false;
        // Unknown reachability reads "Not initialized", while Disconnected, Local and Site all
        // read "Not available".
        QTest::newRow("unknown") << R::Unknown << M::Ethernet << "Not initialized" << false;
    }
    void stateText()
    {
        QFETCH(R, reachability);
        QFETCH(M, medium);
        QFETCH(QString, text);
        QFETCH(bool, reachable);
        auto *source = new ScriptedSource;
        // The changed signal fires before the monitor exists, so the monitor must read the state
        // from the source itself.
        source->set(reachability, medium);
        DesktopReachability monitor(source);
        QCOMPARE(monitor.stateText(), text);
        QCOMPARE(monitor.isReachable(), reachable);
    }

    // Without a network backend the client must still work: the network counts as reachable.
    void noBackendCountsAsWiFi()
    {
        auto *source = new ScriptedSource;
        source->setAvailable(false);
        DesktopReachability monitor(source);
        QSignalSpy reports(&monitor, &ReachabilityMonitor::reachabilityChanged);
        monitor.startNotifier();
        // The report is queued, so waitUntil spins the event loop until it is delivered.
        QVERIFY(waitUntil([&] { return reports.size() == 1; }));
        QCOMPARE(monitor.stateText(), QStringLiteral("WiFi"));
        QVERIFY(monitor.isReachable());
    }

    // The first report arrives after the caller's current work and carries the state of that moment.
    void firstReportIsQueued()
    {
        auto *source = new ScriptedSource;
        source->set(R::Online, M::WiFi);
        DesktopReachability monitor(source);
        QStringList seen;
        connect(&monitor, &ReachabilityMonitor::reachabilityChanged, this,
                [&] { seen.append(monitor.stateText()); });
        monitor.startNotifier();
        // The report of startNotifier is still waiting in the event queue here.
        QVERIFY(seen.isEmpty());
        source->set(R::Disconnected, M::WiFi); // reported now: the notifier is on
        QCOMPARE(seen, QStringList{"Not available"});
        // The slot reads stateText when it runs, so the late queued report also shows "Not
        // available" rather than the state at start.
        QVERIFY(waitUntil([&] { return seen.size() == 2; }));
        QCOMPARE(seen.last(), QStringLiteral("Not available"));
    }

    void reportsChangesOnlyOnceStarted()
    {
        auto *source = new ScriptedSource;
        source->set(R::Online, M::WiFi);
        DesktopReachability monitor(source);
        QSignalSpy reports(&monitor, &ReachabilityMonitor::reachabilityChanged);
        source->set(R::Disconnected, M::WiFi);
        // Flushes the queue to show that no report was queued before the notifier started.
        QCoreApplication::processEvents();
        QCOMPARE(reports.size(), 0);

        monitor.startNotifier();
        QVERIFY(waitUntil([&] { return reports.size() == 1; }));
        source->set(R::Online, M::Ethernet);
        // Disconnected to Online/Ethernet changes the text to "WiFi"; the report is emitted at
        // once, without waiting.
        QCOMPARE(reports.size(), 2);
        // A medium change that keeps the state text is no change for the observers.
        source->set(R::Online, M::WiFi);
        // Ethernet to WiFi keeps the text "WiFi", so the count stays at 2.
        QCOMPARE(reports.size(), 2);
        source->set(R::Online, M::Cellular);
        QCOMPARE(reports.size(), 3);
        QCOMPARE(monitor.stateText(), QStringLiteral("WWAN"));
    }

    // Every start posts the current state again (each loading screen re-checks every screen).
    void everyStartPostsOneReport()
    {
        auto *source = new ScriptedSource;
        source->set(R::Disconnected, M::Unknown);
        DesktopReachability monitor(source);
        QSignalSpy reports(&monitor, &ReachabilityMonitor::reachabilityChanged);
        monitor.startNotifier();
        monitor.startNotifier();
        monitor.startNotifier();
        // No start reports synchronously; the three reports are all queued.
        QCOMPARE(reports.size(), 0);
        QVERIFY(waitUntil([&] { return reports.size() == 3; }));
        // One more pass of the loop shows that no fourth report follows.
        QCoreApplication::processEvents();
        QCOMPARE(reports.size(), 3);
    }

    // Without a source the monitor loads the network information backend only when told (the
    // program does so after its first frame): a started notifier reports nothing until then, and
    // once after it.
    void backendIsLoadedWhenTold()
    {
        DesktopReachability monitor;
        QSignalSpy reports(&monitor, &ReachabilityMonitor::reachabilityChanged);
        monitor.startNotifier();
        // Spins the loop for 50 ms to show that a started notifier queues nothing before the
        // backend is loaded.
        QTest::qWait(50);
        QCOMPARE(reports.size(), 0);
        QCOMPARE(monitor.stateText(), "Not initialized");
        monitor.loadBackend();
        // Waits, with QSignalSpy's default time-out, for the single report that loading the
        // backend causes.
        QVERIFY(reports.wait());
        monitor.loadBackend(); // a second call changes nothing
        QTest::qWait(50);
        QCOMPARE(reports.size(), 1);
    }

    void sharedInstanceCanBeReplaced()
    {
        auto *source = new ScriptedSource;
        auto *installed = new DesktopReachability(source);
        ReachabilityMonitor::setShared(installed);
        QCOMPARE(ReachabilityMonitor::shared(), installed);
        // The QPointer turns null when the installed monitor is deleted, so the fallback can be
        // told apart from it.
        QPointer<ReachabilityMonitor> guard(installed);
        delete installed;
        QVERIFY(guard.isNull());
        // After the installed monitor is deleted, shared() must hand out a different, non-null
        // monitor and keep returning that same one.
        ReachabilityMonitor *fallback = ReachabilityMonitor::shared();
        QVERIFY(fallback);
        QVERIFY(fallback != guard.data());
        QCOMPARE(ReachabilityMonitor::shared(), fallback);
    }

    void scanRouteMessages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("defaultRoute");
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("interrupted");
        // A 24-bit destination makes this a subnet route, never a default one.
        const QByteArray subnet = routeMessage(RTM_NEWROUTE, 7, AF_INET, 24, RTN_UNICAST, RT_TABLE_MAIN);
        QTest::newRow("IPv4 default") << defaultRoute() << true << false << false << false;
        QTest::newRow("IPv6 default, then the end")
            << routeMessage(RTM_NEWROUTE, 7, AF_INET6, 0, RTN_UNICAST, RT_TABLE_MAIN) + doneMessage() << true
            << true << false << false;
        QTest::newRow("subnet only") << subnet + doneMessage() << false << true << false << false;
        // A default route counts only outside the local table, whether the table comes from the
        // header or, overriding RT_TABLE_UNSPEC, from the attribute.
        QTest::newRow("local table") << routeMessage(RTM_NEWROUTE, 7, AF_INET, 0, RTN_UNICAST, RT_TABLE_LOCAL)
                                     << false << false << false << false;
        QTest::newRow("local table by attribute")
            << routeMessage(RTM_NEWROUTE, 7, AF_INET, 0, RTN_UNICAST, RT_TABLE_UNSPEC, RT_TABLE_LOCAL)
            << false << false << false << false;
        QTest::newRow("table above 255")
            << routeMessage(RTM_NEWROUTE, 7, AF_INET, 0, RTN_UNICAST, RT_TABLE_UNSPEC, 1000) << true << false
            << false << false;
        QTest::newRow("unreachable default")
            << routeMessage(RTM_NEWROUTE, 7, AF_INET6, 0, RTN_UNREACHABLE, RT_TABLE_MAIN) << false << false
            << false << false;
        // The scan asks for sequence 7, so dump 6's default route and its done message are
        // ignored; done stays false.
        QTest::newRow("another dump's default")
            << defaultRoute(6) + doneMessage(6) + subnet << false << false << false << false;
        // Messages after the done of this dump are not scanned, so the later default route is not
        // seen.
        QTest::newRow("nothing after the end")
            << subnet + doneMessage() + defaultRoute() << false << true << false << false;
        QTest::newRow("error") << routeMessage(NLMSG_ERROR, 7, AF_INET, 0, RTN_UNICAST, RT_TABLE_MAIN)
                               << false << true << true << false;
        // left(20) keeps the 16-byte header, whose length says 28 bytes; the missing 8 mark the
        // buffer as failed.
        QTest::newRow("cut short") << subnet + defaultRoute().left(20) << false << false << true << false;
        // NLM_F_DUMP_INTR sets interrupted, yet the default route in that message is still
        // reported.
        QTest::newRow("interrupted") << routeMessage(RTM_NEWROUTE, 7, AF_INET, 0, RTN_UNICAST, RT_TABLE_MAIN,
                                                     std::nullopt, NLM_F_MULTI | NLM_F_DUMP_INTR)
                                     << true << false << false << true;
    }
    void scanRouteMessages()
    {
        QFETCH(QByteArray, bytes);
        const KernelRouteTable::Scan scan =
            KernelRouteTable::scanRouteMessages(bytes.constData(), bytes.size(), 7);
        QTEST(scan.defaultRoute, "defaultRoute");
        QTEST(scan.done, "done");
        QTEST(scan.failed, "failed");
        QTEST(scan.interrupted, "interrupted");
    }

    void scanLookupReply_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("answer"); // 1 a route, 0 none, -1 no answer
        // A lookup reply is a single host route (destination length 32) without the multipart
        // flag.
        const auto route = [](quint8 type, quint32 sequence = 7) {
            return routeMessage(RTM_NEWROUTE, sequence, AF_INET, 32, type, RT_TABLE_MAIN, std::nullopt, 0);
        };
        QTest::newRow("unicast route") << route(RTN_UNICAST) << 1;
        // A local route counts as a route; kernelTableFindsLoopback gets one for 127.0.0.1.
        QTest::newRow("local route") << route(RTN_LOCAL) << 1;
        QTest::newRow("unreachable route") << route(RTN_UNREACHABLE) << 0;
        QTest::newRow("blackhole route") << route(RTN_BLACKHOLE) << 0;
        QTest::newRow("network unreachable") << errorMessage(-ENETUNREACH) << 0;
        // An error message with 0 is an acknowledgement and gives no answer; the route after it
        // does.
        QTest::newRow("acknowledgement, then the route") << errorMessage(0) + route(RTN_UNICAST) << 1;
        QTest::newRow("another question's answer") << route(RTN_UNICAST, 6) << -1;
        // The reply to sequence 6 is skipped, and the -EHOSTUNREACH for 7 answers "no route".
        QTest::newRow("another question's, then this one's") << route(RTN_UNICAST, 6) + errorMessage(-EHOSTUNREACH) << 0;
        QTest::newRow("cut short") << route(RTN_UNICAST).left(20) << -1;
        // The header is complete but only 2 of the error's 4 bytes are there, so there is no
        // answer.
        QTest::newRow("error cut short") << errorMessage(-ENETUNREACH).left(NLMSG_HDRLEN + 2) << -1;
    }
    void scanLookupReply()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, answer);
        const std::optional<bool> scanned = KernelRouteTable::scanLookupReply(bytes.constData(), bytes.size(), 7);
        // The optional answer is mapped to the column's encoding: false 0, true 1, none -1.
        QCOMPARE(scanned ? int(*scanned) : -1, answer);
    }

    // The state answers for the service's host: a loopback host is reachable without any route, an
    // address while the table has a route to it, a name while a default route exists.
    void answersForTheServiceHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("defaultRoute");
        QTest::addColumn<QStringList>("routes");
        QTest::addColumn<QString>("state");
        const QString on = QStringLiteral("WiFi");
        const QString off = QStringLiteral("Not available");
        QTest::newRow("loopback address, no route at all") << "127.0.0.1" << false << QStringList() << on;
        QTest::newRow("other loopback address") << "127.0.0.53" << false << QStringList() << on;
        QTest::newRow("IPv6 loopback") << "::1" << false << QStringList() << on;
        QTest::newRow("localhost") << "localhost" << false << QStringList() << on;
        QTest::newRow("name under localhost") << "shop.localhost" << false << QStringList() << on;
        QTest::newRow("address with a subnet route") << "192.0.2.10" << false << QStringList{"192.0.2.10"} << on;
        QTest::newRow("address by the default route") << "192.0.2.10" << true << QStringList() << on;
        QTest::newRow("address without a route") << "192.0.2.10" << false << QStringList{"198.51.100.1"} << off;
        QTest::newRow("name with a default route") << "shop.example" << true << QStringList() << on;
        QTest::newRow("name without a default route") << "shop.example" << false << QStringList{"192.0.2.10"} << off;
        // An empty host is judged like a name: it needs a default route.
        QTest::newRow("no host, no default route") << "" << false << QStringList() << off;
    }
    void answersForTheServiceHost()
    {
        QFETCH(QString, host);
        QFETCH(bool, defaultRoute);
        QFETCH(QStringList, routes);
        QFETCH(QString, state);
        QList<QHostAddress> addresses;
        // Each listed address is one the scripted table has a route to.
        for (const QString &route : routes)
            addresses.append(QHostAddress(route));
        auto *table = new ScriptedRouteTable(defaultRoute, addresses);
        DesktopReachability monitor(new RouteReachabilitySource(host, table));
        monitor.setServiceHost(host);
        QCOMPARE(monitor.stateText(), state);

        // The answer follows the table: the route to the service goes, then comes back.
        QSignalSpy reports(&monitor, &ReachabilityMonitor::reachabilityChanged);
        monitor.startNotifier();
        QVERIFY(waitUntil([&] { return reports.size() == 1; }));
        // After this call every non-loopback host must read "Not available", so the table has
        // neither the default route nor the listed routes.
        table->set(false);
        const bool loopback = RouteReachabilitySource::isLoopbackHost(host);
        QCOMPARE(monitor.stateText(), loopback ? QStringLiteral("WiFi") : QStringLiteral("Not available"));
        // One report comes from startNotifier; a second comes only when the state drops from
        // "WiFi" to "Not available", which loopback rows and rows already off never do.
        QCOMPARE(reports.size(), state == u"WiFi" && !loopback ? 2 : 1);
        // Restoring the table must restore the state the row started with.
        table->set(defaultRoute, addresses);
        QCOMPARE(monitor.stateText(), state);
    }

    // A service on a loopback host is reachable whatever another source says (here one that a
    // machine without any network gives).
    void loopbackServiceWithAnySource()
    {
        auto *source = new ScriptedSource;
        source->set(R::Disconnected, M::Unknown);
        DesktopReachability monitor(source);
        monitor.setServiceHost(QStringLiteral("127.0.0.1"));
        // A loopback service host reads "WiFi" even though the source says Disconnected; a
        // routable address falls back to the source's answer.
        QCOMPARE(monitor.stateText(), QStringLiteral("WiFi"));
        monitor.setServiceHost(QStringLiteral("192.0.2.10"));
        QCOMPARE(monitor.stateText(), QStringLiteral("Not available"));
    }

    // The kernel answers a lookup of a loopback address with a local route.
    void kernelTableFindsLoopback()
    {
        KernelRouteTable table;
        QVERIFY(table.available());
        // The real kernel answers a lookup of the loopback address with a route, and its
        // default-route answer must agree with /proc.
        QCOMPARE(table.routeTo(QHostAddress(QStringLiteral("127.0.0.1"))), std::optional<bool>(true));
        QCOMPARE(table.hasDefaultRoute(), std::optional<bool>(procHasDefaultRoute()));
    }

    // The source reads this machine's routing table as /proc shows it; the monitor made without a
    // source uses it.
    void routeSourceReadsTheTable()
    {
        RouteReachabilitySource source;
        QVERIFY(source.available());
        QCOMPARE(source.reachability(), procHasDefaultRoute() ? R::Online : R::Disconnected);
        // A route table gives no medium, so the source reports Unknown, which the monitor shows as
        // "WiFi" when online.
        QCOMPARE(source.transportMedium(), M::Unknown);

        DesktopReachability monitor;
        // Loading the backend of a monitor made without a source must create a
        // RouteReachabilitySource; findChild finds it among the monitor's children.
        monitor.loadBackend();
        QCOMPARE(monitor.stateText(),
                 procHasDefaultRoute() ? QStringLiteral("WiFi") : QStringLiteral("Not available"));
        QVERIFY(monitor.findChild<RouteReachabilitySource *>());
    }
};

QTEST_MAIN(TestReachability)
#include "tst_reachability.moc"
