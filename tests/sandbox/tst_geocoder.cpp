/*
 * Starts one sandbox server without demo data for the whole test case and points the client's own
 * HTTP geocoding search at the sandbox geocoder on the port it picked. Each lookup helper builds a
 * fresh search, spies on its result signal and waits for exactly one emission, handing back that
 * emission's arguments. initTestCase must run first, since it fills in the port of m_url.
 * badRequests skips HTTP and feeds raw query strings straight to a SandboxGeocoder.
 */
#include "config.h"
#include "geocoder.h"
#include "geocodesearch.h"
#include "httpgeocodesearch.h"
#include "qvjsonutility.h"
#include "sandboxserver.h"
#include "waituntil.h"

#include <QGeoCoordinate>
#include <QSignalSpy>
#include <QTest>

// The sandbox's geocoder, asked by the client's own geocoding client.
class TestGeocoder : public QObject
{
    Q_OBJECT

    std::unique_ptr<SandboxServer> m_server;
    // Shared by every search; each search lives only inside the helper that made it, so it is gone
    // before this manager.
    QNetworkAccessManager m_network;
    // Holds the defaults' geocoder URL with the server's port once initTestCase has run.
    QUrl m_url;
    const QString m_key = Config::defaults().mapKey;

    std::unique_ptr<HttpGeoCodeSearch> search(const QString &key)
    {
        return std::make_unique<HttpGeoCodeSearch>(m_url, key, &m_network);
    }
    QList<QVariant> geoCode(const QString &city, const QString &address, const QString &key)
    {
        auto s = search(key);
        // The spy is attached before the request goes out, so an answer emitted during geoCode
        // itself is still counted.
        QSignalSpy results(s.get(), &GeoCodeSearch::onGetGeoCodeResult);
        // A refused request or no signal within the wait gives an empty list, which the callers'
        // size check of 3 then reports.
        if (!s->geoCode(city, address) || !waitUntil([&] { return results.size() == 1; }))
            return {};
        // The arguments of the one emission: a status code, then two values, which the tests read
        // as coordinates or as address and city.
        return results.at(0);
    }
    QList<QVariant> reverseGeoCode(double latitude, double longitude)
    {
        auto s = search(m_key);
        QSignalSpy results(s.get(), &GeoCodeSearch::onGetReverseGeoCodeResult);
        if (!s->reverseGeoCode(latitude, longitude) || !waitUntil([&] { return results.size() == 1; }))
            return {};
        return results.at(0);
    }

private slots:
    void initTestCase()
    {
        SandboxOptions options;
        options.config = Config::defaults();
        options.demoData = false;
        m_server = std::make_unique<SandboxServer>(options);
        // Port 0 lets the server choose a free one; a returned 0 means it failed, and errorText
        // says why.
        const quint16 port = m_server->start(0);
        QVERIFY2(port != 0, qPrintable(m_server->errorText()));
        // Only the port comes from the server; the host check below makes sure lookups go to the
        // local machine.
        m_url = Config::defaults().geocoderUrl;
        m_url.setPort(port);
        QCOMPARE(m_url.host(), QStringLiteral("127.0.0.1"));
    }
    void cleanupTestCase() { m_server.reset(); }

    void knownAddresses_data()
    {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("address");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("full text") << "深圳市"
                                   << "深圳市南山区科技园南路18号" << 22.540503 << 113.934528;
        QTest::newRow("city given apart") << "深圳市"
                                          << "福田区福华三路88号" << 22.543096 << 114.057865;
        // An empty city and blanks around and inside the address still resolve.
        QTest::newRow("no city, blanks") << ""
                                         << " 深圳市南山区 南海大道3688号 " << 22.5332 << 113.9299;
    }
    void knownAddresses()
    {
        QFETCH(QString, city);
        QFETCH(QString, address);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        const QList<QVariant> result = geoCode(city, address, m_key);
        QCOMPARE(result.size(), 3);
        // Status 0 means found; items 1 and 2 are latitude and longitude.
        QCOMPARE(result.at(0).toInt(), 0);
        QCOMPARE(result.at(1).toDouble(), latitude);
        QCOMPARE(result.at(2).toDouble(), longitude);
    }

    // Any other address lies in the demo district, at the same place every time.
    void otherAddressesAreStable()
    {
        // The same address twice must land on the same point, and one digit more must move it.
        const QList<QVariant> first = geoCode("深圳市", "南山区后海大道2388号", m_key);
        const QList<QVariant> again = geoCode("深圳市", "南山区后海大道2388号", m_key);
        const QList<QVariant> other = geoCode("深圳市", "南山区后海大道2389号", m_key);
        QCOMPARE(first.size(), 3);
        QCOMPARE(first.at(0).toInt(), 0);
        QCOMPARE(again, first);
        QVERIFY(other != first);
        for (const auto &r : {first, other}) {
            // Both points stay inside the box 22.50–22.56 N, 113.90–113.97 E.
            QVERIFY(r.at(1).toDouble() >= 22.50 && r.at(1).toDouble() <= 22.56);
            QVERIFY(r.at(2).toDouble() >= 113.90 && r.at(2).toDouble() <= 113.97);
        }
    }

    void reverse_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("city");
        QTest::newRow("at the demo shop") << 22.540503 << 113.934528 << 0 << "深圳市南山区科技园南路18号"
                                          << "深圳市";
        // 22.543996 lies 0.0009° north of the Futian point 22.543096 used above, about 100 m, and
        // still resolves to that address.
        QTest::newRow("100 m from the Futian shop")
            << 22.543996 << 114.057865 << 0 << "深圳市福田区福华三路88号"
            << "深圳市";
        QTest::newRow("elsewhere in the city") << 22.60 << 113.85 << 0 << "深圳市南山区"
                                               << "深圳市";
        // Far off, the status is OutsideArea and both strings are empty.
        QTest::newRow("outside the city")
            << 31.230416 << 121.473701 << int(SandboxGeocoder::OutsideArea) << ""
            << "";
    }
    void reverse()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(int, code);
        QFETCH(QString, address);
        QFETCH(QString, city);
        const QList<QVariant> result = reverseGeoCode(latitude, longitude);
        QCOMPARE(result.size(), 3);
        QCOMPARE(result.at(0).toInt(), code);
        QCOMPARE(result.at(1).toString(), address);
        QCOMPARE(result.at(2).toString(), city);
    }

    void wrongKeyOverHttp()
    {
        // A wrong key still gets a full three-item answer over HTTP, carrying WrongKey.
        const QList<QVariant> result = geoCode("深圳市", "深圳市南山区科技园南路18号", "not-the-key");
        QCOMPARE(result.size(), 3);
        QCOMPARE(result.at(0).toInt(), int(SandboxGeocoder::WrongKey));
    }

    // Requests the client never sends, answered by status.
    void badRequests_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        // This row has an address but no ak, and it gets NoKey.
        QTest::newRow("no key") << "address=x&output=json" << int(SandboxGeocoder::NoKey);
        QTest::newRow("no address") << "city=%E6%B7%B1&output=json&ak=KEY"
                                    << int(SandboxGeocoder::BadParameters);
        QTest::newRow("blank address") << "address=%20%20&ak=KEY" << int(SandboxGeocoder::BadParameters);
        // Without a comma there is no longitude.
        QTest::newRow("one coordinate") << "location=22.5&ak=KEY" << int(SandboxGeocoder::BadParameters);
        QTest::newRow("coordinates not numbers")
            << "location=a,b&ak=KEY" << int(SandboxGeocoder::BadParameters);
        // 95 is beyond the ±90 range of a latitude.
        QTest::newRow("latitude out of range")
            << "location=95,113.9&ak=KEY" << int(SandboxGeocoder::BadParameters);
    }
    void badRequests()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        // The key "KEY" matches the rows' ak=KEY, so only the parameters can fail.
        const SandboxGeocoder geocoder(QStringLiteral("KEY"));
        const auto json = QvJsonUtility::jsonValueFromUtf8(geocoder.answer(QUrlQuery(query)));
        QVERIFY(json && json->isObject());
        QCOMPARE((*json)["status"].intReading(), qint64(status));
        QVERIFY(!(*json)["message"].toString().isEmpty());
        // An error answer carries a status and a message but no result.
        QVERIFY((*json)["result"].isUndefined());
    }
};

QTEST_MAIN(TestGeocoder)
#include "tst_geocoder.moc"
