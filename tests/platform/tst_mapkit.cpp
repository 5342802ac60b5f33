/*
 * Tests the platform's location and geocoding parts: the distance filter and start/stop rules of
 * location services, checked on a fake service; the desktop location service with a fixed
 * position, an NMEA replay or a failing source; the desktop map manager and its held backend;
 * desktop options and the desktop platform bundle; and HTTP geocoding against a local fixture
 * server. Positions arrive as didUpdateUserLocation(latitude, longitude). Geocoding results arrive
 * as onGetGeoCodeResult(code, latitude, longitude) or onGetReverseGeoCodeResult(code, address,
 * city). The fixture server queues replies and records each request, and two helpers read a
 * recorded request's query items.
 */
#include "config.h"
#include "desktoplocationservice.h"
#include "desktopmapmanager.h"
#include "dialer.h"
#include "fake_mapkit.h"
#include "fakeappstate.h"
#include "fixtureserver.h"
#include "geocodesearch.h"
#include "httpgeocodesearch.h"
#include "locationservice.h"
#include "mapmanager.h"
#include "messagingkit.h"
#include "platform.h"
#include "pushkit.h"
#include "reachability.h"
#include "waituntil.h"
#include "walletkit.h"

#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <cmath>
#include <memory>

namespace {
// The reference point: test positions are made by moving north or south of it by a number of
// metres, and desktop tests also use it as the fixed position.
const QGeoCoordinate base(31.230416, 121.473701);
// The access key each geocoding request must carry as "ak".
const QString key = QStringLiteral("k3y");

// The recorded path holds only the path and the query, so a dummy scheme and host are put in front
// to parse it as a URL.
QUrlQuery queryOf(const FixtureServer::ReceivedRequest &request)
{
    return QUrlQuery(QUrl(QStringLiteral("http://127.0.0.1") + QString::fromUtf8(request.path)));
}

// FullyDecoded turns percent escapes back into the characters sent, so values compare directly
// with the plain input.
QString item(const QUrlQuery &query, const QString &name)
{
    return query.queryItemValue(name, QUrl::FullyDecoded);
}
} // namespace

class TestMapKit : public QObject
{
    Q_OBJECT

private slots:
    // --- the distance filter ---

    void distanceFilter_data()
    {
        QTest::addColumn<double>("filter");
        QTest::addColumn<QList<double>>("metresNorth"); // fixes, as distances north of a base point
        QTest::addColumn<QList<int>>("reported");       // indexes of the fixes reported

        QTest::newRow("first fix always") << 20.0 << QList<double>{0} << QList<int>{0};
        // Positions closer than 20 m to the last reported one are dropped, on either side of it.
        QTest::newRow("near fixes dropped") << 20.0 << QList<double>{0, 10, 19.5, -19.5} << QList<int>{0};
        QTest::newRow("far fix reported") << 20.0 << QList<double>{0, 25, -25} << QList<int>{0, 1, 2};
        // 0 is reported; 8 and 16 are under 20 m from 0; 24 is 24 m away and reported; 30 is 6 m
        // from 24 and dropped; 45 is 21 m from 24 and reported, giving indexes 0, 3 and 5.
        QTest::newRow("measured from the last reported fix")
            << 20.0 << QList<double>{0, 8, 16, 24, 30, 45} << QList<int>{0, 3, 5};
        // With a filter of 0, every position is reported, even a repeat at the same spot.
        QTest::newRow("no filter") << 0.0 << QList<double>{0, 1, 1} << QList<int>{0, 1, 2};
    }
    // Starts from the fake's default filter of 20 m, sets the row's filter, delivers the positions
    // and checks that exactly the listed ones were emitted, with their exact coordinates.
    void distanceFilter()
    {
        QFETCH(double, filter);
        QFETCH(QList<double>, metresNorth);
        QFETCH(QList<int>, reported);

        FakeLocationService service;
        QCOMPARE(service.distanceFilter(), 20.0);
        service.setDistanceFilter(filter);
        QSignalSpy fixes(&service, &LocationService::didUpdateUserLocation);
        service.start();
        QList<QGeoCoordinate> sent;
        for (double metres : metresNorth) {
            // Negative metres go south (azimuth 180) and positive ones north (azimuth 0) from the
            // base.
            const QGeoCoordinate c = base.atDistanceAndAzimuth(std::abs(metres), metres < 0 ? 180 : 0);
            sent.append(c);
            service.deliverFix(c.latitude(), c.longitude());
        }
        QCOMPARE(fixes.size(), reported.size());
        for (qsizetype i = 0; i < reported.size(); ++i) {
            // Signal argument 0 is the latitude and argument 1 the longitude.
            QCOMPARE(fixes.at(i).at(0).toDouble(), sent.at(reported.at(i)).latitude());
            QCOMPARE(fixes.at(i).at(1).toDouble(), sent.at(reported.at(i)).longitude());
        }
    }

    // A start while running changes nothing; a new start after a stop reports the next fix again.
    void startStopAndRepeatedStart()
    {
        FakeLocationService service;
        QSignalSpy fixes(&service, &LocationService::didUpdateUserLocation);
        service.start();
        service.deliverFix(base.latitude(), base.longitude());
        service.start();
        // The second start is not passed on, and the same spot delivered again stays filtered, so
        // that start did not reset the last reported position.
        QCOMPARE(service.startCount(), 1);
        service.deliverFix(base.latitude(), base.longitude());
        QCOMPARE(fixes.size(), 1);

        service.stop();
        service.stop();
        // A second stop is ignored too, and a position delivered while stopped is not reported.
        QCOMPARE(service.stopCount(), 1);
        service.deliverFix(40.0, 116.0); // while stopped
        QCOMPARE(fixes.size(), 1);

        // After a stop, a start reports the same base position again, so stopping clears the last
        // reported position.
        service.start();
        service.deliverFix(base.latitude(), base.longitude());
        QCOMPARE(fixes.size(), 2);
        QCOMPARE(service.startCount(), 2);
    }

    // NaN, latitude 91 and longitude 181 are out of range and are never reported, not even as a
    // first position.
    void invalidFixesDropped()
    {
        FakeLocationService service;
        QSignalSpy fixes(&service, &LocationService::didUpdateUserLocation);
        service.start();
        service.deliverFix(qQNaN(), 121.0);
        service.deliverFix(91.0, 121.0);
        service.deliverFix(31.0, 181.0);
        QCOMPARE(fixes.size(), 0);
    }

    // --- the desktop location service ---

    void fixedPositionWithoutSource()
    {
        // No source (nullptr) but a fixed position, so the fixed position is reported.
        DesktopLocationService service(nullptr, base);
        QSignalSpy fixes(&service, &LocationService::didUpdateUserLocation);
        service.start();
        QCOMPARE(fixes.size(), 0); // the fix arrives later, like a real one
        QVERIFY(waitUntil([&] { return fixes.size() == 1; }));
        QCOMPARE(fixes.at(0).at(0).toDouble(), base.latitude());
        QCOMPARE(fixes.at(0).at(1).toDouble(), base.longitude());
    }

    void noSourceAndNoFixedPositionFails()
    {
        // Neither a source nor a fixed position: start reports failure through
        // didFailToLocateUser, also asynchronously.
        DesktopLocationService service(nullptr, std::nullopt);
        QSignalSpy failures(&service, &LocationService::didFailToLocateUser);
        QSignalSpy fixes(&service, &LocationService::didUpdateUserLocation);
        service.start();
        QVERIFY(waitUntil([&] { return failures.size() == 1; }));
        QCOMPARE(fixes.size(), 0);
    }

    // An NMEA log replayed as the device position goes through the 20-metre filter.
    void nmeaReplayThroughTheFilter()
    {
        // With system positioning off and an NMEA file set, the replay is the source and the fixed
        // position 10,10 is ignored.
        MapOptions options;
        options.nmeaFile = QStringLiteral(FIXTURE_DIR "/nmea_walk.nmea");
        options.useSystemPosition = false;
        options.fixedPosition = QGeoCoordinate(10, 10); // must not be used
        DesktopMapManager manager(options);
        std::unique_ptr<LocationService> service(manager.createLocationService());
        QSignalSpy fixes(service.get(), &LocationService::didUpdateUserLocation);
        service->start();
        // Exactly two positions pass the 20 m filter: the first lies within 1 m of the base and
        // the second more than 45 m from it. The 300 ms wait afterwards makes sure no third one
        // comes.
        QVERIFY(waitUntil([&] { return fixes.size() == 2; }));
        const QGeoCoordinate first(fixes.at(0).at(0).toDouble(), fixes.at(0).at(1).toDouble());
        const QGeoCoordinate second(fixes.at(1).at(0).toDouble(), fixes.at(1).at(1).toDouble());
        QVERIFY(first.distanceTo(base) < 1);
        QVERIFY(second.distanceTo(base) > 45); // the 5-metre step in between was filtered out
        QTest::qWait(300);
        QCOMPARE(fixes.size(), 2);
    }

    // A held backend: services made meanwhile get their source only when it loads, and a start
    // made meanwhile goes on then; a service stopped or gone by then gives nothing.
    void heldBackendGivesSourcesLater_data()
    {
        QTest::addColumn<QString>("beforeLoad");
        QTest::newRow("started") << "started";
        QTest::newRow("started and stopped") << "stopped";
        QTest::newRow("never started") << "idle";
        QTest::newRow("destroyed") << "destroyed";
    }

    // holdBackend keeps the manager from handing out sources until loadBackend. After loading,
    // only a service that was started and not stopped reports by itself, and a deleted one is not
    // touched. The QPointer lets the test see whether the service is gone.
    void heldBackendGivesSourcesLater()
    {
        QFETCH(QString, beforeLoad);
        MapOptions options;
        options.nmeaFile = QStringLiteral(FIXTURE_DIR "/nmea_walk.nmea");
        options.useSystemPosition = false;
        DesktopMapManager manager(options);
        manager.holdBackend();
        QPointer<LocationService> service = manager.createLocationService();
        QSignalSpy fixes(service.data(), &LocationService::didUpdateUserLocation);
        if (beforeLoad != QLatin1String("idle"))
            service->start();
        if (beforeLoad == QLatin1String("stopped"))
            service->stop();
        if (beforeLoad == QLatin1String("destroyed"))
            delete service.data();
        QTest::qWait(300); // the replay would have given its first fix by now
        QCOMPARE(fixes.size(), 0);

        // The source becomes available now, for services already created and for later ones.
        manager.loadBackend();
        if (beforeLoad == QLatin1String("started")) {
            QVERIFY(waitUntil([&] { return fixes.size() == 1; }));
            QVERIFY(QGeoCoordinate(fixes.at(0).at(0).toDouble(), fixes.at(0).at(1).toDouble()).distanceTo(base) < 1);
            delete service.data();
            return;
        }
        QTest::qWait(300);
        QCOMPARE(fixes.size(), 0);
        // A deleted service leaves the QPointer null, and the row ends here.
        if (!service)
            return;
        // The source is there now: a start uses it at once, as a later service's does.
        service->start();
        QVERIFY(waitUntil([&] { return fixes.size() == 1; }));
        // A service created after loading gets the source at once.
        std::unique_ptr<LocationService> later(manager.createLocationService());
        QSignalSpy laterFixes(later.get(), &LocationService::didUpdateUserLocation);
        later->start();
        QVERIFY(waitUntil([&] { return laterFixes.size() == 1; }));
        // The test deletes the service itself; the QPointer only watches it.
        delete service.data();
    }

    // A positioning source that fails gives way to the fixed position.
    void failingSourceFallsBackToFixedPosition()
    {
        // Without a device the NMEA source reports an access error when started.
        auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode);
        DesktopLocationService service(source, base);
        QSignalSpy fixes(&service, &LocationService::didUpdateUserLocation);
        // The NMEA source warns that it has no QIODevice when started, and the test requires that
        // warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no QIODevice"));
        service.start();
        QVERIFY(waitUntil([&] { return fixes.size() == 1; }));
        QCOMPARE(fixes.at(0).at(0).toDouble(), base.latitude());
        // Emitting the signal by hand plays a second error, which must not give a second
        // fixed-position report.
        emit source->errorOccurred(QGeoPositionInfoSource::ClosedError); // a second error changes nothing
        QTest::qWait(50);
        QCOMPARE(fixes.size(), 1);
        // Later starts go straight to the fixed position.
        service.stop();
        // The restart gives exactly one more report, the fixed position.
        service.start();
        QVERIFY(waitUntil([&] { return fixes.size() == 2; }));
        QTest::qWait(50);
        QCOMPARE(fixes.size(), 2);
    }

    // The desktop's own settings beside the client configuration.
    void desktopOptions()
    {
        // An empty path gives the built-in defaults: a valid fixed position, no messaging app, and
        // system positioning on.
        const PlatformOptions builtIn = PlatformOptions::fromSettingsFile(QString());
        QVERIFY(builtIn.fixedPosition && builtIn.fixedPosition->isValid());
        QVERIFY(!builtIn.messagingAppInstalled);
        QVERIFY(builtIn.useSystemPosition);

        QTemporaryDir dir;
        const QString path = dir.filePath("shop.conf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[map]\nfixed_latitude=31.5\nfixed_longitude=121.25\nsystem_position=false\n"
                   "nmea_file=/tmp/walk.nmea\n[wechat]\ninstalled=true\n");
        file.close();
        // fromArguments reads the settings file named after "--config".
        const PlatformOptions set = PlatformOptions::fromArguments({"shop-client", "--config", path});
        QCOMPARE(set.fixedPosition, std::optional(QGeoCoordinate(31.5, 121.25)));
        QVERIFY(!set.useSystemPosition);
        QCOMPARE(set.nmeaFile, QStringLiteral("/tmp/walk.nmea"));
        QVERIFY(set.messagingAppInstalled);

        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[map]\nfixed_latitude=123\nfixed_longitude=10\n"); // not a place: no fixed position
        file.close();
        // Latitude 123 is beyond ±90, so there is no fixed position at all.
        QCOMPARE(PlatformOptions::fromSettingsFile(path).fixedPosition, std::nullopt);
    }

    // Builds the desktop platform under an owner object. Every service must be present, the shared
    // reachability monitor must be the bundle's own, the map must start with the default key, and
    // with system positioning off a location service reports the fixed position. Deleting the
    // owner deletes the monitor, and shared() then returns another live monitor.
    void desktopBundle()
    {
        PlatformOptions options;
        options.messagingAppInstalled = true;
        options.useSystemPosition = false;
        auto owner = std::make_unique<QObject>();
        const Platform platform = Platform::desktop(Config::defaults(), options, owner.get());
        QVERIFY(platform.reachability && platform.push && platform.wallet && platform.messaging &&
                platform.map && platform.dialer);
        QCOMPARE(ReachabilityMonitor::shared(), platform.reachability);
        QVERIFY(platform.messaging->isAppInstalled());
        QVERIFY(platform.map->start(Config::defaults().mapKey));
        std::unique_ptr<LocationService> location(platform.map->createLocationService());
        QSignalSpy fixes(location.get(), &LocationService::didUpdateUserLocation);
        location->start();
        QVERIFY(waitUntil([&] { return fixes.size() == 1; }));
        // Default-constructed options already hold a fixed position, and that is what gets
        // reported.
        QCOMPARE(fixes.at(0).at(0).toDouble(), options.fixedPosition->latitude());
        location.reset();
        QPointer<ReachabilityMonitor> monitor(platform.reachability);
        owner.reset();
        QVERIFY(monitor.isNull());
        QVERIFY(!ReachabilityMonitor::shared()->stateText().isEmpty()); // a live monitor, not the gone one
    }

    // --- geocoding over HTTP ---

    void geoCode_data()
    {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << "上海市"
                               << "人民大道200号";
        // Characters that mean something in a query (&, =, #, + and %) must arrive as part of the
        // address, and no second "ak" item may appear.
        QTest::newRow("query characters stay in the value") << "上海市"
                                                            << "A&ak=other#1 +2%";
        // With no city, the "city" item reads empty.
        QTest::newRow("no city") << ""
                                 << "南京东路";
    }
    // Sends one forward lookup and checks the result (code 0, then latitude and longitude with
    // every given digit) and the request: a GET to the given path, the address and city as sent,
    // JSON output, exactly one key, and no "location" item.
    void geoCode()
    {
        QFETCH(QString, city);
        QFETCH(QString, address);
        FixtureServer server;
        server.enqueue(FixtureServer::Reply(
            200, R"({"status":0,"result":{"location":{"lat":31.2304,"lng":121.47370123},"precise":1}})"));
        QNetworkAccessManager network;
        HttpGeoCodeSearch search(server.url("/geocoder/v2/"), key, &network);
        QSignalSpy results(&search, &GeoCodeSearch::onGetGeoCodeResult);
        QVERIFY(search.geoCode(city, address));
        QVERIFY(waitUntil([&] { return results.size() == 1; }));
        QCOMPARE(results.at(0).at(0).toInt(), 0);
        QCOMPARE(results.at(0).at(1).toDouble(), 31.2304);
        QCOMPARE(results.at(0).at(2).toDouble(), 121.47370123);

        const auto &request = server.lastReceived();
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY(request.path.startsWith("/geocoder/v2/?"));
        const QUrlQuery query = queryOf(request);
        QCOMPARE(item(query, "address"), address);
        QCOMPARE(item(query, "city"), city);
        QCOMPARE(item(query, "output"), QStringLiteral("json"));
        QCOMPARE(query.allQueryItemValues("ak", QUrl::FullyDecoded), QStringList{key});
        QVERIFY(!query.hasQueryItem("location"));
    }

    void reverseGeoCode()
    {
        FixtureServer server;
        server.enqueue(FixtureServer::Reply(
            200, R"({"status":0,"result":{"formatted_address":"上海市黄浦区人民大道200号",)"
                 R"("addressComponent":{"city":"上海市","district":"黄浦区"}}})"));
        QNetworkAccessManager network;
        HttpGeoCodeSearch search(server.url("/geocoder/v2/"), key, &network);
        QSignalSpy results(&search, &GeoCodeSearch::onGetReverseGeoCodeResult);
        QVERIFY(search.reverseGeoCode(31.230416, 121.473701));
        QVERIFY(waitUntil([&] { return results.size() == 1; }));
        QCOMPARE(results.at(0).at(0).toInt(), 0);
        QCOMPARE(results.at(0).at(1).toString(), QStringLiteral("上海市黄浦区人民大道200号"));
        QCOMPARE(results.at(0).at(2).toString(), QStringLiteral("上海市"));
        const QUrlQuery query = queryOf(server.lastReceived());
        // Latitude first, then longitude, with all six decimals kept.
        QCOMPARE(item(query, "location"), QStringLiteral("31.230416,121.473701"));
        // The fix is in the device's standard coordinates, and the request says so.
        QCOMPARE(item(query, "coordtype"), QStringLiteral("wgs84ll"));
        QCOMPARE(item(query, "ak"), key);
        QVERIFY(!query.hasQueryItem("address"));
    }

    // Each row gives the HTTP status and body, whether the connection drops before any response
    // head, which lookup to run, and the expected code. The service's own nonzero status passes
    // through, an answer that cannot be used gives BadAnswer, and a transport failure gives
    // NetworkError.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<int>("code");
        const int bad = GeoCodeSearch::BadAnswer;
        const int network = GeoCodeSearch::NetworkError;
        QTest::newRow("service status")
            << 200 << QByteArray(R"({"status":1,"msg":"Internal Service Error"})") << false << false << 1;
        QTest::newRow("service status, reverse")
            << 200 << QByteArray(R"({"status":302,"message":"quota"})") << false << true << 302;
        QTest::newRow("broken JSON") << 200 << QByteArray(R"({"status":0,"result":{"location":)") << false
                                     << false << bad;
        QTest::newRow("broken JSON, reverse")
            << 200 << QByteArray("<html>busy</html>") << false << true << bad;
        QTest::newRow("not an object") << 200 << QByteArray("[0]") << false << false << bad;
        // A status sent as a string is not taken as a number.
        QTest::newRow("status as text")
            << 200 << QByteArray(R"({"status":"0","result":{}})") << false << false << bad;
        QTest::newRow("no location") << 200 << QByteArray(R"({"status":0,"result":{}})") << false << false
                                     << bad;
        QTest::newRow("location as text")
            << 200 << QByteArray(R"({"status":0,"result":{"location":{"lat":"31","lng":"121"}}})") << false
            << false << bad;
        // 1e300 is far outside the latitude range.
        QTest::newRow("location out of range")
            << 200 << QByteArray(R"({"status":0,"result":{"location":{"lat":1e300,"lng":121}}})") << false
            << false << bad;
        QTest::newRow("no city, reverse")
            << 200 << QByteArray(R"({"status":0,"result":{"formatted_address":"x"}})") << false << true
            << bad;
        // 99999999999 does not fit in an int, so the answer is bad rather than a status code.
        QTest::newRow("huge status") << 200 << QByteArray(R"({"status":99999999999})") << false << false
                                     << bad;
        QTest::newRow("HTTP error") << 500 << QByteArray("<html>oops</html>") << false << false << network;
        // The server closes the connection before sending anything.
        QTest::newRow("connection dropped") << 200 << QByteArray() << true << true << network;
    }
    // Whatever the failure, exactly one signal of the searched kind arrives, with the expected
    // code and empty values: zeros, or empty strings.
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, dropped);
        QFETCH(bool, reverse);
        QFETCH(int, code);
        FixtureServer server;
        FixtureServer::Reply reply(status, body);
        if (dropped)
            reply.dropped(FixtureServer::Reply::BeforeHead);
        server.enqueue(reply);
        QNetworkAccessManager network;
        HttpGeoCodeSearch search(server.url("/geocoder/v2/"), key, &network);
        QSignalSpy geo(&search, &GeoCodeSearch::onGetGeoCodeResult);
        QSignalSpy rev(&search, &GeoCodeSearch::onGetReverseGeoCodeResult);
        QVERIFY(reverse ? search.reverseGeoCode(31.2, 121.4) : search.geoCode("上海市", "人民广场"));
        QVERIFY(waitUntil([&] { return geo.size() + rev.size() == 1; }));
        // Lets any second signal arrive before the count is checked again.
        QCoreApplication::processEvents();
        QCOMPARE(geo.size() + rev.size(), 1);
        const QList<QVariant> result = reverse ? rev.at(0) : geo.at(0);
        QCOMPARE(result.at(0).toInt(), code);
        if (reverse) {
            QCOMPARE(result.at(1).toString(), QString());
            QCOMPARE(result.at(2).toString(), QString());
        } else {
            QCOMPARE(result.at(1).toDouble(), 0.0);
            QCOMPARE(result.at(2).toDouble(), 0.0);
        }
    }

    // Takes a free local port by listening and then closing, so a connection to it is refused and
    // reported as NetworkError.
    void refusedConnection()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        QNetworkAccessManager network;
        HttpGeoCodeSearch search(QUrl(QStringLiteral("http://127.0.0.1:%1/geocoder/v2/").arg(port)), key,
                                 &network);
        QSignalSpy results(&search, &GeoCodeSearch::onGetGeoCodeResult);
        QVERIFY(search.geoCode("上海市", "人民广场"));
        QVERIFY(waitUntil([&] { return results.size() == 1; }));
        QCOMPARE(results.at(0).at(0).toInt(), int(GeoCodeSearch::NetworkError));
    }

    // Each row breaks one precondition, so both calls must return false at once and emit nothing.
    void notSent_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("address");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<bool>("hasNet");
        const QUrl ok("http://127.0.0.1:9/geocoder/v2/");
        QTest::newRow("no key") << ok << ""
                                << "人民广场" << 31.2 << true;
        // Latitude 95 is out of range, so the reverse lookup is refused as well.
        QTest::newRow("empty address") << ok << key << "" << 95.0 << true;
        QTest::newRow("not http") << QUrl("file:///etc/passwd") << key << "人民广场" << 31.2 << true;
        QTest::newRow("no URL") << QUrl() << key << "人民广场" << 31.2 << true;
        // The only thing wrong in this row is the network state given to FakeAppState.
        QTest::newRow("no network") << ok << key << "人民广场" << 31.2 << false;
    }
    void notSent()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, key);
        QFETCH(QString, address);
        QFETCH(double, latitude);
        QFETCH(bool, hasNet);
        FakeAppState state(hasNet);
        QNetworkAccessManager network;
        HttpGeoCodeSearch search(url, key, &network);
        QSignalSpy geo(&search, &GeoCodeSearch::onGetGeoCodeResult);
        QSignalSpy rev(&search, &GeoCodeSearch::onGetReverseGeoCodeResult);
        QVERIFY(!search.geoCode("上海市", address));
        // With the network up, longitude 181 makes the reverse call invalid; with it down, a valid
        // longitude shows that the network state alone blocks the call.
        QVERIFY(!search.reverseGeoCode(latitude, hasNet ? 181.0 : 121.47));
        QTest::qWait(50);
        QCOMPARE(geo.size() + rev.size(), 0);
    }

    // A search object that goes away while its request runs: no result, no crash.
    void destroyedWhileRunning()
    {
        FixtureServer server;
        server.enqueue(
            FixtureServer::Reply(200, R"({"status":0,"result":{"location":{"lat":1,"lng":2}}})").held());
        QNetworkAccessManager network;
        auto *search = new HttpGeoCodeSearch(server.url("/geocoder/v2/"), key, &network);
        int results = 0;
        connect(search, &GeoCodeSearch::onGetGeoCodeResult, this, [&] { ++results; });
        QVERIFY(search->geoCode("上海市", "人民广场"));
        // Waits until the server has the request, so the deletion happens while it is in flight.
        QVERIFY(server.waitForRequests(1));
        delete search;
        server.releaseHeld();
        QTest::qWait(100);
        QCOMPARE(results, 0);
    }

    // The manager's searches carry the key it was started with; before a start they send nothing.
    void managerStartAndKey()
    {
        FixtureServer server;
        server.enqueue(FixtureServer::Reply(200, R"({"status":0,"result":{"location":{"lat":1,"lng":2}}})"));
        MapOptions options;
        options.geocoderUrl = server.url("/geocoder/v2/");
        DesktopMapManager manager(options);
        // A search made before start has no key and sends nothing, and start refuses an empty key.
        std::unique_ptr<GeoCodeSearch> early(manager.createGeoCodeSearch());
        QVERIFY(!early->geoCode("上海市", "人民广场"));
        QVERIFY(!manager.start(QString()));
        QVERIFY(manager.start("startedkey"));
        // Made after start, this search carries "startedkey" as "ak".
        std::unique_ptr<GeoCodeSearch> search(manager.createGeoCodeSearch());
        QSignalSpy results(search.get(), &GeoCodeSearch::onGetGeoCodeResult);
        QVERIFY(search->geoCode("上海市", "人民广场"));
        QVERIFY(waitUntil([&] { return results.size() == 1; }));
        QCOMPARE(item(queryOf(server.lastReceived()), "ak"), QStringLiteral("startedkey"));
    }
};

QTEST_MAIN(TestMapKit)
#include "tst_mapkit.moc"
