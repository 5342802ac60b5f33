/*
 * Tests SignUtil, which builds the signed JSON request body. SignUtil::sign takes a method name
 * and a parameter object and adds the configured app identity, the vendor id from DeviceIdentity,
 * fixed protocol members, a UTC+8 timestamp from a settable clock, the parameters as compact JSON
 * text and an MD5 signature. It returns nothing when the parameters cannot be written. Each test
 * starts from the same config, vendor id and clock, set in init, and checks results against the
 * fixtures or against expectedSignature. The md5 rows check md5HexDigest, the digest helper the
 * signature relies on.
 */
#include "config.h"
#include "deviceidentity.h"
#include "jsontestutil.h"
#include "md5.h"
#include "qvjsonutility.h"
#include "signutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <limits>

using namespace QvJsonUtility;

namespace {

// Stored as the vendor id before every test by init, so the uuid member is predictable unless a
// test stores another.
const QString FixedUuid = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

// Puts a vendor id in the device's store, as an earlier run would have left it.
void storeVendorId(const QString &id)
{
    // Test mode, set in initTestCase, points this at a throwaway folder, and mkpath creates it
    // because it may not exist yet.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    QSettings settings(dir + "/device.ini", QSettings::IniFormat);
    settings.setValue("device/vendor_id", id);
    // Synced before DeviceIdentity's cache is dropped, so a lookup after the reset finds the new
    // id on disk.
    settings.sync();
    DeviceIdentity::resetCache();
}

QString hexMd5(const QByteArray &bytes)
{
    // toHex gives lowercase hex, so a digest here is 32 lowercase characters.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The signature by the formula: secret, then each member's name and value in name order, then the
// secret; MD5 of that, and MD5 of the hex text of the first digest.
QString expectedSignature(const JsonObject &body, const QString &secret)
{
    // The sign member is left out because the signature cannot cover itself; the remaining names
    // are sorted so the order does not depend on how the body lists them.
    QStringList names = body.keys();
    names.removeAll("sign");
    names.sort();
    QByteArray s = secret.toUtf8();
    for (const QString &name : names)
        s += name.toUtf8() + body.value(name).toString().toUtf8();
    s += secret.toUtf8();
    // The second MD5 runs over the 32 hex characters of the first digest, not over its 16 raw
    // bytes.
    return hexMd5(hexMd5(s).toLatin1());
}

// Parses the text that sign returns. A failed signing or unparsable text gives an empty object, so
// later member checks fail instead of dereferencing nothing.
JsonObject signedBody(const QString &method, const JsonObject &params)
{
    const std::optional<QString> body = SignUtil::sign(method, params);
    if (!body)
        return {};
    return jsonValueFromString(*body).value_or(JsonValue()).toObject();
}

} // namespace

// The config is loaded from the fixture once and made current again in init before each test, so a
// test that swaps it cannot affect the next one.
class TestSignUtil : public QObject
{
    Q_OBJECT

    Config m_config;

private slots:
    void initTestCase()
    {
        // A zone far from Shanghai's, to show that the machine's zone plays no part.
        qputenv("TZ", "America/Los_Angeles");
        // tzset makes the C library read the new TZ at once, so local time for the rest of the run
        // is Los Angeles time.
        tzset();
        // Must come before any data location is used, so the vendor id file is written to a test
        // folder and not to the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        m_config = Config::fromFile(FIXTURE_DIR "/sign_config.conf");
        // Checks that the fixture config was read, before any test relies on it.
        QCOMPARE(m_config.appKey, "0fabf4db4fc9e28984e52b5d08b5f9df");
    }

    // Runs before every test and restores all three inputs that tests change: the current config,
    // the stored vendor id and the clock.
    void init()
    {
        Config::setCurrent(m_config);
        storeVendorId(FixedUuid);
        // 16:30 UTC plus eight hours is 00:30 on the next day and in the next year, so most tests
        // also cross a date boundary.
        SignUtil::setClock([] { return QDateTime(QDate(2026, 12, 31), QTime(16, 30), Qt::UTC); });
    }

    void cleanupTestCase()
    {
        // An empty function puts SignUtil back on the system clock, as systemClockByDefault relies
        // on.
        SignUtil::setClock({});
        DeviceIdentity::resetCache();
    }

    // Computed outside this code base from the same inputs.
    void knownAnswer()
    {
        // The fixture supplies every input that changes the body: vendor id, moment, method and
        // parameters.
        const JsonValue input = *jsonValueFromUtf8(readFixture("sign_known_answer.json"));
        storeVendorId(input["uuid"].toString());
        const QDateTime moment = QDateTime::fromString(input["moment_utc"].toString(), Qt::ISODate);
        SignUtil::setClock([moment] { return moment; });
        const std::optional<QString> body =
            SignUtil::sign(input["method"].toString(), input["params"].toObject());
        QVERIFY(body.has_value());
        // The comparison is byte for byte, so member order, escaping and spacing must all match
        // the fixture; trimmed drops the text file's trailing newline.
        QCOMPARE(body->toUtf8(), readFixture("sign_known_answer_body.txt").trimmed());
    }

    void bodyHasThirteenTextMembers()
    {
        const JsonObject body = signedBody("order.get_list", {{"shop_id", "101"}, {"page_no", "1"}});
        // keys() is compared as an ordered list, and this order is not alphabetical, so the order
        // of the body's members is part of what is checked.
        QCOMPARE(body.keys(),
                 (QStringList{"app_key", "app_session", "app_version", "app_type", "uuid", "format",
                              "version", "charset", "sign_method", "method", "timestamp", "params", "sign"}));
        // Every member is a string, including app_type and the parameter text.
        for (const auto &[name, value] : body)
            QVERIFY2(value.isString(), qPrintable(name));
        QCOMPARE(body.value("app_key").toString(), m_config.appKey);
        QCOMPARE(body.value("app_session").toString(), m_config.appSession);
        QCOMPARE(body.value("app_version").toString(), "1.0.0");
        QCOMPARE(body.value("app_type").toString(), "3");
        QCOMPARE(body.value("uuid").toString(), FixedUuid);
        QCOMPARE(body.value("format").toString(), "json");
        QCOMPARE(body.value("version").toString(), "1.0");
        QCOMPARE(body.value("charset").toString(), "UTF-8");
        QCOMPARE(body.value("sign_method").toString(), "md5");
        QCOMPARE(body.value("method").toString(), "order.get_list");
        // The clock from init reads 16:30 UTC, and eight hours later is 00:30 on the following
        // day.
        QCOMPARE(body.value("timestamp").toString(), "2027-01-01 00:30:00");
        // "params" travels as a string holding the JSON text, not as a nested object.
        QCOMPARE(body.value("params").toString(), "{\"shop_id\":\"101\",\"page_no\":\"1\"}");
        QCOMPARE(body.value("sign").toString(), expectedSignature(body, m_config.signSecret));
        QVERIFY(!body.contains("sign_secret"));
        // Checks the raw text and not only the parsed members, so the secret may not appear
        // anywhere in the body.
        QVERIFY(!SignUtil::sign("order.get_list", {})->contains(m_config.signSecret));
    }

    // The signature covers the secret and every member: changing any of them changes it.
    void signatureDependsOnEverySignedValue()
    {
        const QString base = signedBody("shop.get", {{"shop_id", "1"}}).value("sign").toString();
        QVERIFY(base != signedBody("shop.get", {{"shop_id", "2"}}).value("sign").toString());
        QVERIFY(base != signedBody("shop.gets", {{"shop_id", "1"}}).value("sign").toString());
        // Only the clock changes here, by one second, and that alone is enough to change the
        // signature.
        SignUtil::setClock([] { return QDateTime(QDate(2026, 12, 31), QTime(16, 30, 1), Qt::UTC); });
        QVERIFY(base != signedBody("shop.get", {{"shop_id", "1"}}).value("sign").toString());
        // Puts the clock back so that in the next signing the secret is the only thing that
        // differs from base.
        SignUtil::setClock([] { return QDateTime(QDate(2026, 12, 31), QTime(16, 30), Qt::UTC); });
        Config other = m_config;
        other.signSecret = "00000000000000000000000000000000";
        // Only this test's run sees the other config; init restores the loaded one before the next
        // test.
        Config::setCurrent(other);
        const JsonObject body = signedBody("shop.get", {{"shop_id", "1"}});
        QVERIFY(base != body.value("sign").toString());
        // With a different secret the signature still follows the same formula.
        QCOMPARE(body.value("sign").toString(), expectedSignature(body, other.signSecret));
    }

    void emptyParams()
    {
        const JsonObject body = signedBody("shop.get_type", {});
        // Empty parameters are still sent and signed, as the two characters of an empty object.
        QCOMPARE(body.value("params").toString(), "{}");
        QCOMPARE(body.value("sign").toString(), expectedSignature(body, m_config.signSecret));
    }

    void paramsText_data()
    {
        // Each row pairs a parameter object with the exact text it must produce: compact,
        // non-ASCII and slashes left unescaped, whole numbers without a fraction.
        QTest::addColumn<JsonObject>("params");
        QTest::addColumn<QString>("paramsText");
        QTest::newRow("boolean written true") << JsonObject{{"is_check", true}} << "{\"is_check\":true}";
        QTest::newRow("integer bare") << JsonObject{{"list", JsonValue::Array{JsonObject{{"is_collect", 1}}}}}
                                      << "{\"list\":[{\"is_collect\":1}]}";
        QTest::newRow("Chinese raw") << JsonObject{{"advice_content", "送餐太慢"}}
                                     << "{\"advice_content\":\"送餐太慢\"}";
        QTest::newRow("slash raw") << JsonObject{{"remark", "a/b"}} << "{\"remark\":\"a/b\"}";
        QTest::newRow("array of ids")
            << JsonObject{{"platform_ids", JsonValue::Array{1, 5}}} << "{\"platform_ids\":[1,5]}";
        QTest::newRow("empty array") << JsonObject{{"platform_ids", JsonValue::Array{}}}
                                     << "{\"platform_ids\":[]}";
        // Signed as sent: a lone surrogate has no UTF-8 form, so U+FFFD stands in for it in both.
        QTest::newRow("lone surrogate")
            << JsonObject{{"remark", QString("a") + QChar(0xD800) + "b"}}
            << QString("{\"remark\":\"a") + QChar(QChar::ReplacementCharacter) + "b\"}";
    }

    void paramsText()
    {
        QFETCH(JsonObject, params);
        QFETCH(QString, paramsText);
        // Any method name works here, because only the parameter text is checked.
        const JsonObject body = signedBody("any.method", params);
        QCOMPARE(body.value("params").toString(), paramsText);
        QCOMPARE(body.value("sign").toString(), expectedSignature(body, m_config.signSecret));
    }

    // A quotation mark in a parameter: escaped once in the parameter text (which is what is signed),
    // and once more in the body that carries that text.
    void quoteInParameter()
    {
        const std::optional<QString> body = SignUtil::sign("advice.add", {{"advice_content", "say \"hi\""}});
        QVERIFY(body.has_value());
        // The parameter text holds a backslash and a quote; written into the body, the backslash
        // becomes two backslashes and the quote becomes a backslash and a quote, which makes three
        // backslashes before each quote in the raw text.
        QVERIFY(body->contains("say \\\\\\\"hi\\\\\\\""));
        const JsonObject members = jsonValueFromString(*body)->toObject();
        // After one parse the parameter text has exactly one escaping level left, and the
        // signature is checked against that text.
        QCOMPARE(members.value("params").toString(), "{\"advice_content\":\"say \\\"hi\\\"\"}");
        QCOMPARE(members.value("sign").toString(), expectedSignature(members, m_config.signSecret));
    }

    // The vendor id is read at each signing.
    void uuidReadEachTime()
    {
        QCOMPARE(signedBody("shop.get", {}).value("uuid").toString(), FixedUuid);
        // storeVendorId drops DeviceIdentity's cache, so the new id shows up only if SignUtil does
        // not keep a copy of its own from the first signing.
        storeVendorId("12345678-9ABC-DEF0-1234-56789ABCDEF0");
        QCOMPARE(signedBody("shop.get", {}).value("uuid").toString(), "12345678-9ABC-DEF0-1234-56789ABCDEF0");
    }

    // A body without its parameters must never be sent: nothing comes back instead.
    void unwritableParamsGiveNothing_data()
    {
        QTest::addColumn<JsonObject>("params");
        // The start value is one empty array, and the loop wraps it 511 more times, so deep is 512
        // arrays; the object around it makes 513 levels.
        JsonValue deep = JsonValue::Array{};
        for (int i = 1; i < 512; ++i)
            deep = JsonValue::Array{deep};
        QTest::newRow("513 levels") << JsonObject{{"list", deep}};
        // NaN and infinity have no JSON form.
        QTest::newRow("NaN") << JsonObject{{"amount", std::numeric_limits<double>::quiet_NaN()}};
        QTest::newRow("infinity") << JsonObject{{"amount", std::numeric_limits<double>::infinity()}};
        // A default JsonValue is undefined, which is different from JSON null.
        QTest::newRow("absent value") << JsonObject{{"shop_id", "1"}, {"shop_session", JsonValue()}};
    }

    void unwritableParamsGiveNothing()
    {
        QFETCH(JsonObject, params);
        // Failure comes back as an empty optional, never as a body with the parameters missing.
        QVERIFY(!SignUtil::sign("order.add_list", params).has_value());
    }

    void timestamp_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("text");
        const QDateTime yearEnd(QDate(2026, 12, 31), QTime(16, 30), Qt::UTC);
        // The first three rows are the same instant given in UTC, in the machine's Los Angeles
        // time and at UTC minus ten hours. All give the same text, so only the instant counts.
        QTest::newRow("year end, UTC") << yearEnd << "2027-01-01 00:30:00";
        QTest::newRow("same moment in local time") << yearEnd.toLocalTime() << "2027-01-01 00:30:00";
        QTest::newRow("same moment with an offset")
            << yearEnd.toOffsetFromUtc(-10 * 3600) << "2027-01-01 00:30:00";
        // 04:00 UTC plus eight hours is noon on the same day.
        QTest::newRow("noon in Shanghai on 31 December")
            << QDateTime(QDate(2026, 12, 31), QTime(4, 0), Qt::UTC) << "2026-12-31 12:00:00";
        QTest::newRow("last second before midnight")
            << QDateTime(QDate(2026, 12, 31), QTime(15, 59, 59), Qt::UTC) << "2026-12-31 23:59:59";
        // 16:00 UTC plus eight hours moves to midnight of the 29th, a day that exists only in a
        // leap year.
        QTest::newRow("leap day") << QDateTime(QDate(2028, 2, 28), QTime(16, 0, 0), Qt::UTC)
                                  << "2028-02-29 00:00:00";
        // Los Angeles changes its clocks here; Shanghai does not.
        QTest::newRow("daylight change elsewhere")
            << QDateTime(QDate(2026, 3, 8), QTime(10, 0, 0), Qt::UTC) << "2026-03-08 18:00:00";
        // The year is padded to four digits.
        QTest::newRow("small year") << QDateTime(QDate(999, 1, 1), QTime(0, 0, 5), Qt::UTC)
                                    << "0999-01-01 08:00:05";
        // Local time here is half a second before midnight of the epoch's day, a negative count.
        // Rounding toward zero would give midnight of the next day; the expected 23:59:59 needs
        // rounding down.
        QTest::newRow("half a second before the epoch's day in Shanghai")
            << QDateTime(QDate(1969, 12, 31), QTime(15, 59, 59, 500), Qt::UTC) << "1969-12-31 23:59:59";
        // Years that divide by 100 have no leap day unless they also divide by 400, so 1900 goes
        // straight to March while 2000 has a 29th.
        QTest::newRow("1900 has no leap day")
            << QDateTime(QDate(1900, 2, 28), QTime(16, 0, 0), Qt::UTC) << "1900-03-01 00:00:00";
        QTest::newRow("2000 has one")
            << QDateTime(QDate(2000, 2, 28), QTime(16, 0, 0), Qt::UTC) << "2000-02-29 00:00:00";
        // The last second the four-digit format can show.
        QTest::newRow("last second of 9999")
            << QDateTime(QDate(9999, 12, 31), QTime(15, 59, 59), Qt::UTC) << "9999-12-31 23:59:59";
    }

    void timestamp()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, text);
        // Checks the formatting function on its own and then through the clock that sign uses, so
        // both give the same text.
        QCOMPARE(SignUtil::timestamp(moment), text);
        SignUtil::setClock([moment] { return moment; });
        QCOMPARE(signedBody("shop.get", {}).value("timestamp").toString(), text);
    }

    void systemClockByDefault()
    {
        SignUtil::setClock({});
        // Both bounds are moved eight hours ahead, onto the same wall time the stamp shows.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(8 * 3600);
        const QString stamp = signedBody("shop.get", {}).value("timestamp").toString();
        const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(8 * 3600);
        // The length of the yyyy-MM-dd HH:mm:ss form.
        QCOMPARE(stamp.size(), 19);
        const QDateTime read = QDateTime::fromString(stamp, "yyyy-MM-dd HH:mm:ss");
        QVERIFY(read.isValid());
        // The wall time read back is taken as UTC so it can be compared with the shifted bounds.
        const QDateTime asUtc(read.date(), read.time(), Qt::UTC);
        // The lower bound gets one extra second because the stamp drops fractions: with before at
        // hh:mm:ss.700, a stamp taken in the same second reads hh:mm:ss, which is earlier than
        // before.
        QVERIFY(asUtc >= before.addSecs(-1) && asUtc <= after);
    }

    void md5_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digest");
        // RFC 1321 test suite
        QTest::newRow("empty") << ""
                               << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("a") << "a"
                           << "0cc175b9c0f1b6a831c399e269772661";
        QTest::newRow("abc") << "abc"
                             << "900150983cd24fb0d6963f7d28e17f72";
        QTest::newRow("message digest") << "message digest"
                                        << "f96b697d7cb7938d525a2f31aaf161d0";
        QTest::newRow("alphabet") << "abcdefghijklmnopqrstuvwxyz"
                                  << "c3fcd3d76192e4007dfb496cca67e13b";
        // UTF-8 bytes of the text
        QTest::newRow("Chinese") << "中文" << hexMd5("中文");
        // Up to the first NUL
        QTest::newRow("stops at NUL") << QString("abc") + QChar(0) + "def"
                                      << "900150983cd24fb0d6963f7d28e17f72";
        // With the NUL first nothing is hashed, and the result is the empty row's digest.
        QTest::newRow("NUL first") << QString(QChar(0)) + "abc"
                                   << "d41d8cd98f00b204e9800998ecf8427e";
    }

    void md5()
    {
        QFETCH(QString, text);
        QFETCH(QString, digest);
        QCOMPARE(md5HexDigest(text), digest);
    }
};

// Runs the tests without a GUI application object; the moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_GUILESS_MAIN(TestSignUtil)
#include "tst_signutil.moc"
