#include "reachability.h"
#include "waituntil.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using R = QNetworkInformation::Reachability;
using M = QNetworkInformation::TransportMedium;

// Plays QNetworkInformation for the desktop monitor.
class ScriptedSource : public ReachabilitySource
{
public:
    bool available() const override { return m_available; }
    R reachability() const override { return m_reachability; }
    M transportMedium() const override { return m_medium; }

    void set(R reachability, M medium)
    {
        m_reachability = reachability;
        m_medium = medium;
        emit changed();
    }
    void setAvailable(bool available) { m_available = available; }

private:
    bool m_available = true;
    R m_reachability = R::Unknown;
    M m_medium = M::Unknown;
};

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
        QTest::newRow("online cellular") << R::Online << M::Cellular << "WWAN" << true;
        QTest::newRow("online wifi") << R::Online << M::WiFi << "WiFi" << true;
        QTest::newRow("online ethernet") << R::Online << M::Ethernet << "WiFi" << true;
        QTest::newRow("online unknown medium") << R::Online << M::Unknown << "WiFi" << true;
        QTest::newRow("disconnected") << R::Disconnected << M::WiFi << "Not available" << false;
        QTest::newRow("local only") << R::Local << M::Ethernet << "Not available" << false;
        QTest::newRow("site only") << R::Site << M::Cellular << "Not available" << false;
        QTest::newRow("unknown") << R::Unknown << M::Ethernet << "Not initialized" << false;
    }
    void stateText()
    {
        QFETCH(R, reachability);
        QFETCH(M, medium);
        QFETCH(QString, text);
        QFETCH(bool, reachable);
        auto *source = new ScriptedSource;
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
        QVERIFY(seen.isEmpty());
        source->set(R::Disconnected, M::WiFi); // reported now: the notifier is on
        QCOMPARE(seen, QStringList{"Not available"});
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
        QCoreApplication::processEvents();
        QCOMPARE(reports.size(), 0);

        monitor.startNotifier();
        QVERIFY(waitUntil([&] { return reports.size() == 1; }));
        source->set(R::Online, M::Ethernet);
        QCOMPARE(reports.size(), 2);
        // A medium change that keeps the state text is no change for the observers.
        source->set(R::Online, M::WiFi);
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
        QCOMPARE(reports.size(), 0);
        QVERIFY(waitUntil([&] { return reports.size() == 3; }));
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
        QTest::qWait(50);
        QCOMPARE(reports.size(), 0);
        QCOMPARE(monitor.stateText(), "Not initialized");
        monitor.loadBackend();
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
        QPointer<ReachabilityMonitor> guard(installed);
        delete installed;
        QVERIFY(guard.isNull());
        ReachabilityMonitor *fallback = ReachabilityMonitor::shared();
        QVERIFY(fallback);
        QVERIFY(fallback != guard.data());
        QCOMPARE(ReachabilityMonitor::shared(), fallback);
    }
};

QTEST_MAIN(TestReachability)
#include "tst_reachability.moc"
