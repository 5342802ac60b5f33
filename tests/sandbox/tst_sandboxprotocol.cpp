// The request checks of the sandbox service: client key, signature over the received "params" text,
// time stamp, sign-in and sessions (expired, replaced, wrong ids), and the /sim paths' absence.

#include "sandboxtestclient.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Returns the MD5 digest of the UTF-8 bytes as lowercase hex, which is why the "sign in upper
// case" row below fails even though its digest is right.
QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Signs a body exactly as the protocol does, over the member texts as given, so that tests can make
// bodies the client's signer never makes (a hand-written "params" text, for instance).
QByteArray signMembers(JsonObject body)
{
    // The old sign is dropped first so that it is never part of the signed text; a body taken from
    // bodyFor is simply signed again.
    body.remove(QStringLiteral("sign"));
    QStringList names = body.keys();
    // Member names are sorted as QStrings and each is followed by its value. For members app_key=k
    // and method=m the signed text is secret + "app_keyk" + "methodm" + secret.
    std::sort(names.begin(), names.end());
    // Always the default secret, whatever Config::setCurrent holds, so these bodies match what the
    // fixture server expects.
    const QString secret = Config::defaults().signSecret;
    QString signing = secret;
    for (const QString &name : names)
        signing += name + body.value(name).toString();
    signing += secret;
    // The sign is the MD5 of the MD5 hex of that text.
    body.insert(QStringLiteral("sign"), md5(md5(signing)));
    return QvJsonUtility::jsonValueFromObject(JsonValue(body)).value().toUtf8();
}

// Parses the client's own signed body into an object, so that a test can change one member and
// then either re-sign it with signMembers or leave the old sign in place.
JsonObject bodyFor(const QString &method, const JsonObject &params)
{
    return jsonObject(SandboxClient::signedBody(method, params));
}

} // namespace

class TestSandboxProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void signIn_data();
    void signIn();
    void requestChecks_data();
    void requestChecks();
    void paramsTextIsSignedAsReceived();
    void sessionChecks_data();
    void sessionChecks();
    void sessionExpiresWithTime();
    void newerSignInReplacesOlder();
    void simPathsOnlyWithFlag();
    void restTakesOnlyPost();

private:
    // Reset to 0 by init before each test function.
    qint64 m_clockOffset = 0; // seconds added to the real time, for the server and the signer alike
    std::unique_ptr<SandboxServer> m_server;
    std::unique_ptr<SandboxClient> m_client;
};

// One server and one client are shared by every test function. The same clock lambda goes to
// SignUtil and to the server options, so raising m_clockOffset ages sessions while the time stamps
// in signed requests stay within the server's window.
void TestSandboxProtocol::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    Config::setCurrent(Config::defaults());
    auto clock = [this] { return QDateTime::currentDateTimeUtc().addSecs(m_clockOffset); };
    SignUtil::setClock(clock);
    SandboxOptions options = testOptions();
    options.clock = clock;
    m_server = std::make_unique<SandboxServer>(options);
    // Port 0 lets the server pick a free port; a return of 0 means it did not start, and errorText
    // says why.
    const quint16 port = m_server->start(0);
    QVERIFY2(port != 0, qPrintable(m_server->errorText()));
    m_client = std::make_unique<SandboxClient>(port);
}

void TestSandboxProtocol::cleanupTestCase()
{
    // The client goes before the server it talks to. The signer's clock is cleared last so that
    // later code does not call a lambda holding this destroyed fixture.
    m_client.reset();
    m_server.reset();
    SignUtil::setClock({});
}

void TestSandboxProtocol::init()
{
    // Without this reset, sessionExpiresWithTime would leave the clock far ahead and every later
    // session would start out expired.
    m_clockOffset = 0;
}

void TestSandboxProtocol::signIn_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("password");
    QTest::addColumn<qint64>("errcode");

    // A wrong password and an unknown phone both expect 20001, so the reply does not say which of
    // the two was wrong. A missing password expects 10006 instead.
    QTest::newRow("demo shop") << SandboxService::DemoPhone << DemoPassword << qint64(10000);
    QTest::newRow("second shop") << SandboxService::SecondDemoPhone << DemoPassword << qint64(10000);
    QTest::newRow("wrong password") << SandboxService::DemoPhone << QStringLiteral("kmr1234567")
                                    << qint64(20001);
    QTest::newRow("unknown phone") << QStringLiteral("13000000000") << DemoPassword << qint64(20001);
    QTest::newRow("no password") << SandboxService::DemoPhone << QString() << qint64(10006);
}

void TestSandboxProtocol::signIn()
{
    QFETCH(QString, phone);
    QFETCH(QString, password);
    QFETCH(qint64, errcode);

    // Sign-in goes through call, not callAs, because there are no session ids yet. An empty
    // push_token is part of every row, including the successful ones.
    const ServiceReply reply = m_client->call(QStringLiteral("shop.login"),
                                              {{QStringLiteral("shop_phone"), phone},
                                               {QStringLiteral("password"), password},
                                               {QStringLiteral("push_token"), QString()},
                                               {QStringLiteral("servicer_type"), QStringLiteral("1")},
                                               {QStringLiteral("model_sdk_int"), QStringLiteral("Phone6")}});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.errcode(), errcode);
    QVERIFY(!reply.json.toObject().contains(QStringLiteral("_success")));
    // Failed replies carry a message and null data. Successful ones carry data and an empty
    // message.
    if (errcode != 10000) {
        QVERIFY(!reply.message().isEmpty());
        QVERIFY(reply.data().isNull());
        return;
    }
    QVERIFY(reply.message().isEmpty());
    const JsonValue data = reply.data();
    // Compared as a list, so both the names and the order in which keys() gives them must match.
    QCOMPARE(data.toObject().keys(),
             QStringList({"id", "name", "shop_id", "shop_session", "session_expire_time"}));
    QVERIFY(data["shop_id"].isString());
    // The token carries 256 random bits as hex.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$"))
                .match(data["shop_session"].toString())
                .hasMatch());
    QVERIFY(ShanghaiTime::parse(data["session_expire_time"].toString()).has_value());
}

void TestSandboxProtocol::requestChecks_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("errcode");

    const QString method = QStringLiteral("shop.get_type");
    QTest::newRow("well signed") << SandboxClient::signedBody(method, {}) << qint64(10000);

    // Each bad body is made by switching the current Config before the client signs, and defaults
    // are restored before any row runs. A wrong app_key and a wrong app_session both expect 10002,
    // while a wrong secret expects 10003, the signature error.
    Config other = Config::defaults();
    other.appKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    Config::setCurrent(other);
    const QByteArray wrongKey = SandboxClient::signedBody(method, {});
    other = Config::defaults();
    other.appSession = QStringLiteral("0123456789abcdef0123456789abcdef");
    Config::setCurrent(other);
    const QByteArray wrongAppSession = SandboxClient::signedBody(method, {});
    other = Config::defaults();
    other.signSecret = QStringLiteral("0123456789abcdef0123456789abcdef");
    Config::setCurrent(other);
    const QByteArray wrongSecret = SandboxClient::signedBody(method, {});
    Config::setCurrent(Config::defaults());
    QTest::newRow("wrong app_key") << wrongKey << qint64(10002);
    QTest::newRow("wrong app_session") << wrongAppSession << qint64(10002);
    QTest::newRow("signed with another secret") << wrongSecret << qint64(10003);

    // The parameters changed after signing.
    JsonObject body =
        bodyFor(QStringLiteral("order.get"), {{QStringLiteral("order_id"), QStringLiteral("1")}});
    // Replacing params after signing leaves the old sign over the old text, so the server must
    // answer 10003.
    body.insert(QStringLiteral("params"), QStringLiteral("{\"order_id\":\"2\"}"));
    QTest::newRow("params changed") << QvJsonUtility::jsonValueFromObject(JsonValue(body)).value().toUtf8()
                                    << qint64(10003);
    body = bodyFor(method, {});
    body.insert(QStringLiteral("method"), QStringLiteral("shop.get"));
    QTest::newRow("method changed") << QvJsonUtility::jsonValueFromObject(JsonValue(body)).value().toUtf8()
                                    << qint64(10003);
    body = bodyFor(method, {});
    body.insert(QStringLiteral("sign"), body.value(QStringLiteral("sign")).toString().toUpper());
    QTest::newRow("sign in upper case")
        << QvJsonUtility::jsonValueFromObject(JsonValue(body)).value().toUtf8() << qint64(10003);
    body = bodyFor(method, {});
    // A missing sign counts as a missing member (10001), not as a bad signature.
    body.remove(QStringLiteral("sign"));
    QTest::newRow("no sign") << QvJsonUtility::jsonValueFromObject(JsonValue(body)).value().toUtf8()
                             << qint64(10001);
    // Every other member must be there too, even in a body signed without it.
    const QStringList members = bodyFor(method, {}).keys();
    // 13 members including sign. Each of the other 12 is removed and the rest re-signed, so the
    // absence is the only fault and the row name reads, for example, "no method".
    QCOMPARE(members.size(), 13);
    for (const QString &member : members) {
        if (member == QLatin1String("sign"))
            continue;
        body = bodyFor(method, {});
        body.remove(member);
        QTest::newRow(qPrintable(QStringLiteral("no %1").arg(member))) << signMembers(body) << qint64(10001);
    }

    // Time stamps more than ten minutes away either side.
    for (const auto &[name, offset, expected] :
         {std::tuple{"eleven minutes old", -660, 10004}, std::tuple{"eleven minutes ahead", 660, 10004},
          std::tuple{"nine minutes old", -540, 10000}}) {
        // Only the signer's clock moves here; the server still runs at offset 0 when the rows are
        // posted. Offsets of 660 s fall outside a 600 s window, while 540 s falls inside it.
        SignUtil::setClock([offset] { return QDateTime::currentDateTimeUtc().addSecs(offset); });
        QTest::newRow(name) << SandboxClient::signedBody(method, {}) << qint64(expected);
    }
    // The signer clock must be put back, or every body signed later in this function would carry
    // the last offset.
    SignUtil::setClock([this] { return QDateTime::currentDateTimeUtc().addSecs(m_clockOffset); });
    body = bodyFor(method, {});
    // Re-signed, so only the time stamp's form is at fault, and the row expects 10004.
    body.insert(QStringLiteral("timestamp"), QStringLiteral("2016/09/29 14:05:33"));
    QTest::newRow("time stamp in another form") << signMembers(body) << qint64(10004);

    body = bodyFor(method, {});
    // "[]" is valid JSON but not an object, and "{\"a\":" is not JSON at all; both expect 10001.
    body.insert(QStringLiteral("params"), QStringLiteral("[]"));
    QTest::newRow("params not an object") << signMembers(body) << qint64(10001);
    body = bodyFor(method, {});
    body.insert(QStringLiteral("params"), QStringLiteral("{\"a\":"));
    QTest::newRow("params not JSON") << signMembers(body) << qint64(10001);
    body = bodyFor(QStringLiteral("shop.delete"), {});
    // Validly signed, so 10005 comes from the method name alone.
    QTest::newRow("unknown method") << signMembers(body) << qint64(10005);
    body = bodyFor(method, {});
    // Not re-signed, yet the row expects 10001 rather than 10003, so member types are checked
    // before the signature.
    body.insert(QStringLiteral("app_type"), JsonValue(3));
    QTest::newRow("member not a text")
        << QvJsonUtility::jsonValueFromObject(JsonValue(body)).value().toUtf8() << qint64(10001);
    QTest::newRow("not JSON") << QByteArray("<html>hello</html>") << qint64(10001);
    QTest::newRow("JSON array") << QByteArray("[]") << qint64(10001);
    QTest::newRow("empty") << QByteArray() << qint64(10001);
}

void TestSandboxProtocol::requestChecks()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, errcode);

    // Every case answers HTTP 200; the outcome is carried only in errcode.
    const ServiceReply reply = m_client->post(QStringLiteral("/rest"), body);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.errcode(), errcode);
    if (errcode != 10000) {
        QVERIFY(reply.data().isNull());
        // A message a shop can act on, in Chinese.
        QVERIFY(QRegularExpression(QStringLiteral("\\p{Han}")).match(reply.message()).hasMatch());
    }
}

void TestSandboxProtocol::paramsTextIsSignedAsReceived()
{
    // Spaces and a \u escape: the service must check the signature over this very text, and read it.
    JsonObject body = bodyFor(QStringLiteral("captcha.image"), {});
    body.insert(QStringLiteral("params"),
                QStringLiteral("{ \"width\" : \"6\\u0030.000000\", \"height\":\"30.000000\" }"));
    const ServiceReply reply = m_client->post(QStringLiteral("/rest"), signMembers(body));
    QCOMPARE(reply.errcode(), qint64(10000));
    QVERIFY(!reply.data()["captcha_key"].toString().isEmpty());

    // The same parameters re-written compactly do not carry that signature.
    JsonObject moved = jsonObject(signMembers(body));
    moved.insert(QStringLiteral("params"),
                 QStringLiteral("{\"width\":\"60.000000\",\"height\":\"30.000000\"}"));
    QCOMPARE(m_client
                 ->post(QStringLiteral("/rest"),
                        QvJsonUtility::jsonValueFromObject(JsonValue(moved)).value().toUtf8())
                 .errcode(),
             qint64(10003));
}

// Each ids value selects a branch in sessionChecks. "none" matches no branch and sends empty
// params.
void TestSandboxProtocol::sessionChecks_data()
{
    QTest::addColumn<QString>("ids");
    QTest::addColumn<qint64>("errcode");

    QTest::newRow("own ids") << "own" << qint64(10000);
    QTest::newRow("no ids") << "none" << qint64(20026);
    QTest::newRow("empty ids (signed out)") << "empty" << qint64(20026);
    QTest::newRow("unknown token") << "unknown token" << qint64(20026);
    QTest::newRow("another shop's id") << "other shop" << qint64(20026);
    QTest::newRow("shop id as a number") << "numeric id" << qint64(10000);
    QTest::newRow("expired session") << "expired" << qint64(20026);
}

void TestSandboxProtocol::sessionChecks()
{
    QFETCH(QString, ids);
    QFETCH(qint64, errcode);

    // Each row signs in a fresh client, so any earlier row's session for the same shop is replaced
    // by this one.
    SandboxClient shop(m_server->port());
    QVERIFY(shop.signIn(SandboxService::DemoPhone));
    const QString token = shop.ids().value(QStringLiteral("shop_session")).toString();
    JsonObject params;
    if (ids == QLatin1String("own")) {
        params = shop.ids();
    } else if (ids == QLatin1String("empty")) {
        params = {{QStringLiteral("shop_id"), QString()}, {QStringLiteral("shop_session"), QString()}};
    } else if (ids == QLatin1String("unknown token")) {
        // A token of the right length and alphabet that was never issued.
        params = {{QStringLiteral("shop_id"), QStringLiteral("1001")},
                  {QStringLiteral("shop_session"), QString(64, u'a')}};
    } else if (ids == QLatin1String("other shop")) {
        // Shop 1002 paired with shop 1001's live token, so the token is checked against the id it
        // is sent with.
        params = {{QStringLiteral("shop_id"), QStringLiteral("1002")},
                  {QStringLiteral("shop_session"), token}};
    } else if (ids == QLatin1String("numeric id")) {
        // A numeric shop_id together with the right token is accepted.
        params = {{QStringLiteral("shop_id"), JsonValue(1001)}, {QStringLiteral("shop_session"), token}};
    } else if (ids == QLatin1String("expired")) {
        params = shop.ids();
        // The ids are taken before the control path expires their session, so the call sends the
        // shop's own, now expired, ids.
        shop.sim(QStringLiteral("expire_session"), {{QStringLiteral("shop_session"), token}});
    }
    const ServiceReply reply = shop.call(QStringLiteral("shop.get"), params);
    QCOMPARE(reply.errcode(), errcode);
    if (errcode == 10000)
        QCOMPARE(reply.data()["shop_id"].toString(), QStringLiteral("1001"));
}

void TestSandboxProtocol::sessionExpiresWithTime()
{
    SandboxClient shop(m_server->port());
    QVERIFY(shop.signIn(SandboxService::DemoPhone));
    const qint64 lifetime = m_server->service().options().sessionLifetimeSeconds;
    // Both the server and the signer move together, so only the session's age changes. One minute
    // before the lifetime ends the session works; one minute after, it answers 20026.
    m_clockOffset = lifetime - 60;
    QCOMPARE(shop.callAs(QStringLiteral("shop.get")).errcode(), qint64(10000));
    m_clockOffset = lifetime + 60;
    QCOMPARE(shop.callAs(QStringLiteral("shop.get")).errcode(), qint64(20026));
    // A new sign-in gives a working session again.
    QVERIFY(shop.signIn(SandboxService::DemoPhone));
    QCOMPARE(shop.callAs(QStringLiteral("shop.get")).errcode(), qint64(10000));
}

void TestSandboxProtocol::newerSignInReplacesOlder()
{
    SandboxClient first(m_server->port());
    SandboxClient second(m_server->port());
    SandboxClient otherShop(m_server->port());
    QVERIFY(first.signIn(SandboxService::DemoPhone));
    // The other shop signs in between the two, to show that replacement is per shop.
    QVERIFY(otherShop.signIn(SandboxService::SecondDemoPhone));
    QVERIFY(second.signIn(SandboxService::DemoPhone));
    QVERIFY(first.ids() != second.ids());

    const ServiceReply replaced = first.callAs(QStringLiteral("shop.get"));
    // A replaced session answers 20027, which is not the 20026 that an expired or unknown session
    // gets.
    QCOMPARE(replaced.errcode(), qint64(20027));
    QVERIFY(!replaced.message().isEmpty());
    QCOMPARE(second.callAs(QStringLiteral("shop.get")).errcode(), qint64(10000));
    // Another shop's sign-in leaves this one alone.
    QCOMPARE(otherShop.callAs(QStringLiteral("shop.get")).errcode(), qint64(10000));

    // The control path does the same as a sign-in on another device.
    second.sim(QStringLiteral("sign_in_elsewhere"), {{QStringLiteral("shop_id"), QStringLiteral("1001")}});
    QCOMPARE(second.callAs(QStringLiteral("shop.get")).errcode(), qint64(20027));
}

void TestSandboxProtocol::simPathsOnlyWithFlag()
{
    // This server, built with testOptions(nullptr, false), answers 404 on every /sim path. Each
    // body would script an errcode 20026 if it were accepted.
    SandboxServer plain(testOptions(nullptr, false));
    const quint16 port = plain.start(0);
    QVERIFY(port != 0);
    SandboxClient client(port);
    for (const QString &path : {QStringLiteral("/sim/fail"), QStringLiteral("/sim/expire_session"),
                                QStringLiteral("/sim/pay"), QStringLiteral("/sim/reset")}) {
        QCOMPARE(client.post(path, QByteArrayLiteral("{\"errcode\":20026}")).status, 404);
    }
    QCOMPARE(client.get(QStringLiteral("/sim/state")).status, 404);
    // The service itself answers, and no fault was scripted.
    QCOMPARE(client.call(QStringLiteral("shop.get_type")).errcode(), qint64(10000));

    // The fixture's server, built with testOptions(), does serve the control paths.
    QCOMPARE(m_client->get(QStringLiteral("/sim/state")).status, 200);
}

void TestSandboxProtocol::restTakesOnlyPost()
{
    // /rest exists but refuses GET with 405; an unknown path gets 404.
    QCOMPARE(m_client->get(QStringLiteral("/rest")).status, 405);
    QCOMPARE(m_client->get(QStringLiteral("/elsewhere")).status, 404);
}

// Q_OBJECT is declared in this .cpp, so the moc output has to be included here.
QTEST_MAIN(TestSandboxProtocol)
#include "tst_sandboxprotocol.moc"
