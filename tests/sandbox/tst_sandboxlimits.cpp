// The sandbox under abuse: request size limits answered before the body is read, idle and stalled
// connections closed, clients that leave their answers unread held back, list and text lengths, the sign-in
// lock after wrong passwords, and expiring captchas.

#include "heappeak.h"
#include "sandboxtestclient.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr qint64 BodyCap = 64 * 1024;
constexpr int IdleMs = 400;

struct RawAnswer
{
    int status = 0;
    QByteArray body;
    bool closed = false; // the server closed the connection after answering
    qsizetype size = 0;  // of the whole answer
};

// The status and body of the first answer in the bytes, once they are all there.
std::optional<RawAnswer> parseAnswer(const QByteArray &bytes)
{
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    RawAnswer answer;
    const QList<QByteArray> lines = bytes.left(headEnd).split('\n');
    answer.status = lines.value(0).split(' ').value(1).toInt();
    qint64 length = 0;
    for (const QByteArray &line : lines) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    if (bytes.size() < headEnd + 4 + length)
        return std::nullopt;
    answer.body = bytes.mid(headEnd + 4, length);
    answer.size = headEnd + 4 + length;
    return answer;
}

// Sends the bytes on a connection of its own and reads the first answer.
RawAnswer exchange(quint16 port, const QByteArray &bytes)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(bytes);
    QByteArray got;
    std::optional<RawAnswer> answer;
    waitUntil([&] {
        got += socket.readAll();
        answer = parseAnswer(got);
        return answer.has_value() || socket.state() == QAbstractSocket::UnconnectedState;
    });
    if (!answer)
        return {};
    answer->closed = waitUntil([&] {
        socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return *answer;
}

QByteArray postHead(qint64 length, const QByteArray &extra = {})
{
    return "POST /rest HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extra +
           "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

// Reads the answers at the front of the bytes, taking them out; false when one is not readable.
bool takeAnswers(QByteArray &bytes, QList<RawAnswer> &answers)
{
    while (const std::optional<RawAnswer> answer = parseAnswer(bytes)) {
        if (answer->status == 0)
            return false;
        answers.append(*answer);
        bytes.remove(0, answer->size);
    }
    return true;
}

// A reverse geocoding request for a point of the demo city that its answer names again: the n-th
// point from a corner.
QByteArray geocoderRequest(int n)
{
    const Config config = Config::defaults();
    const QString path =
        config.geocoderUrl.path().isEmpty() ? QStringLiteral("/geocoder/v2/") : config.geocoderUrl.path();
    return "GET " + path.toUtf8() + "?location=" + QByteArray::number(22.5 + n * 1e-5, 'f', 6) +
           ",113.9&output=json&ak=" + config.mapKey.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

QString loginWith(SandboxClient &client, const QString &phone, const QString &password, qint64 *errcode)
{
    const ServiceReply reply =
        client.call(QStringLiteral("shop.login"), {{QStringLiteral("shop_phone"), phone},
                                                   {QStringLiteral("password"), password},
                                                   {QStringLiteral("push_token"), QString()},
                                                   {QStringLiteral("servicer_type"), QStringLiteral("1")}});
    *errcode = reply.errcode();
    return reply.message();
}

} // namespace

class TestSandboxLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void refusedOnTheHead_data();
    void refusedOnTheHead();
    void oversizedBodyFromTheClient();
    void requestsInTurnOnOneConnection();
    void earlierRequestAnsweredBeforeRefusal_data();
    void earlierRequestAnsweredBeforeRefusal();
    void idleConnectionsClosed_data();
    void idleConnectionsClosed();
    void connectionOwedAnAnswerStaysOpen();
    void clientThatNeverReadsIsHeldBack();
    void pipelinedAnswersReadSlowlyComeInOrder();
    void clientCallsAgainAfterIdleClose();
    void listAndTextLengths_data();
    void listAndTextLengths();
    void wrongPasswordsLockSignIn();
    void lockCountsWithinItsWindow();
    void passwordResetLiftsLock();
    void captchasExpire();

private:
    qint64 m_clockOffset = 0;
    QStringList m_log;
    std::unique_ptr<SandboxServer> m_server;
    std::unique_ptr<SandboxClient> m_shop;
};

void TestSandboxLimits::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    Config::setCurrent(Config::defaults());
    auto clock = [this] { return QDateTime::currentDateTimeUtc().addSecs(m_clockOffset); };
    SignUtil::setClock(clock);
    SandboxOptions options = testOptions(&m_log);
    options.clock = clock;
    options.connections.maxBodyBytes = BodyCap;
    options.connections.idleTimeoutMs = IdleMs;
    m_server = std::make_unique<SandboxServer>(options);
    QVERIFY2(m_server->start(0) != 0, qPrintable(m_server->errorText()));
    m_shop = std::make_unique<SandboxClient>(m_server->port());
}

void TestSandboxLimits::cleanupTestCase()
{
    m_shop.reset();
    m_server.reset();
    SignUtil::setClock({});
}

void TestSandboxLimits::init()
{
    m_clockOffset = 0;
    m_server->service().reset();
    m_log.clear();
}

void TestSandboxLimits::refusedOnTheHead_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("status");

    // No body follows any of these heads: the answer must not wait for one.
    QTest::newRow("body over the cap") << postHead(30 * 1024 * 1024) << 413;
    QTest::newRow("body one byte over") << postHead(BodyCap + 1) << 413;
    QTest::newRow("length not a number") << postHead(12, "Content-Length: 1e3\r\n") << 400;
    QTest::newRow("length of 20 digits")
        << QByteArray("POST /rest HTTP/1.1\r\nContent-Length: 99999999999999999999"
                      "\r\n\r\n")
        << 400;
    QTest::newRow("two lengths") << postHead(10, "Content-Length: 12\r\n") << 400;
    QTest::newRow("chunked") << QByteArray("POST /rest HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                           "Transfer-Encoding: chunked\r\n\r\n")
                             << 411;
    QTest::newRow("head over 16 KiB") << postHead(2, "X-Pad: " + QByteArray(17 * 1024, 'a') + "\r\n") << 431;
    QTest::newRow("endless head line")
        << QByteArray("POST /rest HTTP/1.1\r\nX-Pad: ") + QByteArray(40000, 'b') << 431;
}

void TestSandboxLimits::refusedOnTheHead()
{
    QFETCH(QByteArray, head);
    QFETCH(int, status);

    const RawAnswer answer = exchange(m_server->port(), head);
    QCOMPARE(answer.status, status);
    QVERIFY(QRegularExpression(QStringLiteral("\\p{Han}")).match(QString::fromUtf8(answer.body)).hasMatch());
    QVERIFY(answer.closed);
    // The server goes on serving.
    QCOMPARE(m_shop->call(QStringLiteral("shop.get_type")).errcode(), qint64(10000));
}

void TestSandboxLimits::oversizedBodyFromTheClient()
{
    // A signed "platform.bind" of many ids, as a client would send it, is refused by its size and the
    // client reads the answer (rather than a reset connection).
    JsonValue::Array ids;
    for (int i = 0; i < 200000; ++i)
        ids.append(JsonValue(QStringLiteral("1")));
    ServiceReply reply =
        m_shop->callAs(QStringLiteral("platform.bind"), {{QStringLiteral("platform_ids"), JsonValue(ids)}});
    QCOMPARE(reply.status, 413);
    QCOMPARE(QString::fromUtf8(reply.body), QStringLiteral("请求内容过大，请减少内容后重试"));

    // A body right at the cap is read (and found not to be a request).
    reply = m_shop->post(QStringLiteral("/rest"), QByteArray(BodyCap, ' ') + "x");
    QCOMPARE(reply.status, 413);
    reply = m_shop->post(QStringLiteral("/rest"), QByteArray(BodyCap, ' '));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.errcode(), qint64(10001));
    QCOMPARE(m_shop->call(QStringLiteral("shop.get_type")).errcode(), qint64(10000));
}

void TestSandboxLimits::requestsInTurnOnOneConnection()
{
    // Each request on a kept connection is measured by itself: two bodies that together pass the cap
    // are both served, and empty lines between requests do not count.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    const QByteArray body =
        SandboxClient::signedBody(QStringLiteral("shop.get_type"), {}) + QByteArray(BodyCap * 2 / 3, ' ');
    for (int round = 0; round < 3; ++round) {
        socket.write(postHead(body.size()) + body + (round == 0 ? "\r\n" : ""));
        QByteArray got;
        std::optional<RawAnswer> answer;
        QVERIFY(waitUntil([&] {
            got += socket.readAll();
            answer = parseAnswer(got);
            return answer.has_value();
        }));
        QCOMPARE(answer->status, 200);
        QCOMPARE(jsonObject(answer->body).value(QStringLiteral("errcode")).intReading(), qint64(10000));
    }
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
}

void TestSandboxLimits::earlierRequestAnsweredBeforeRefusal_data()
{
    QTest::addColumn<QByteArray>("refused"); // sent in the same write as a valid request
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delayMs"); // the valid request's answer waits this long
    QTest::addColumn<bool>("split");  // the valid request's start is sent first, by itself

    QTest::newRow("body over the cap") << postHead(BodyCap + 1) << 413 << 0 << false;
    QTest::newRow("body over the cap, its start sent")
        << postHead(BodyCap + 1) + QByteArray(2000, ' ') << 413 << 0 << false;
    QTest::newRow("valid request begun in an earlier write") << postHead(BodyCap + 1) << 413 << 0 << true;
    QTest::newRow("chunked") << QByteArray(
                                    "POST /rest HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n")
                             << 411 << 0 << false;
    QTest::newRow("head over 16 KiB")
        << postHead(2, "X-Pad: " + QByteArray(17 * 1024, 'a') + "\r\n") + "{}" << 431 << 0 << false;
    QTest::newRow("answer delayed") << postHead(BodyCap + 1) << 413 << 300 << false;
}

void TestSandboxLimits::earlierRequestAnsweredBeforeRefusal()
{
    QFETCH(QByteArray, refused);
    QFETCH(int, status);
    QFETCH(int, delayMs);
    QFETCH(bool, split);

    if (delayMs > 0) {
        QVERIFY(simCall(*m_server, QStringLiteral("/sim/delay"),
                        JsonObject{{QStringLiteral("method"), JsonValue(QStringLiteral("shop.get_type"))},
                                   {QStringLiteral("delay_ms"), JsonValue(qint64(delayMs))}})["ok"]
                    .boolReading());
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    const QByteArray body = SandboxClient::signedBody(QStringLiteral("shop.get_type"), {});
    const QByteArray valid = postHead(body.size()) + body;
    const qsizetype sentFirst = split ? valid.size() - 10 : 0;
    if (split) {
        socket.write(valid.left(sentFirst));
        QVERIFY(socket.waitForBytesWritten(5000));
        QTest::qWait(100);
    }
    socket.write(valid.mid(sentFirst) + refused);
    QByteArray got;
    QVERIFY(waitUntil([&] {
        got += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }));
    got += socket.readAll();

    // The valid request's own answer first, then the refusal, then the end of the connection.
    const std::optional<RawAnswer> first = parseAnswer(got);
    QVERIFY2(first, got.constData());
    QCOMPARE(first->status, 200);
    QCOMPARE(jsonObject(first->body).value(QStringLiteral("errcode")).intReading(), qint64(10000));
    const std::optional<RawAnswer> second = parseAnswer(got.mid(first->size));
    QVERIFY2(second, got.constData());
    QCOMPARE(second->status, status);
    QCOMPARE(got.size(), first->size + second->size);
    QCOMPARE(m_shop->call(QStringLiteral("shop.get_type")).errcode(), qint64(10000));
}

void TestSandboxLimits::idleConnectionsClosed_data()
{
    QTest::addColumn<QByteArray>("first");   // sent at once
    QTest::addColumn<QByteArray>("trickle"); // then sent every 100 ms

    QTest::newRow("silent") << QByteArray() << QByteArray();
    QTest::newRow("after an answer") << QByteArray("GET /rest HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                                     << QByteArray();
    QTest::newRow("head a line at a time")
        << QByteArray("POST /rest HTTP/1.1\r\n") << QByteArray("X-A: b\r\n");
    QTest::newRow("body a byte at a time") << postHead(1000) << QByteArray("{");
}

void TestSandboxLimits::idleConnectionsClosed()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, trickle);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(first);
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, &socket, [&] {
        if (!trickle.isEmpty() && socket.state() == QAbstractSocket::ConnectedState)
            socket.write(trickle);
    });
    drip.start(100);
    QVERIFY(waitUntil([&] {
        socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }));
}

void TestSandboxLimits::connectionOwedAnAnswerStaysOpen()
{
    m_shop->sim(QStringLiteral("hold"), {{QStringLiteral("method"), QStringLiteral("shop.get_type")}});
    const auto pending = m_shop->start(QStringLiteral("/rest"),
                                       SandboxClient::signedBody(QStringLiteral("shop.get_type"), {}));
    QVERIFY(waitUntil([&] { return m_server->heldCount() == 1; }));
    // Several idle time-outs pass while the answer is held back.
    QTest::qWait(IdleMs * 3);
    QVERIFY(!pending->done);
    m_shop->sim(QStringLiteral("release"));
    const ServiceReply reply = m_shop->wait(pending);
    QCOMPARE(reply.errcode(), qint64(10000));
}

// A client that pipelines signed requests and never reads the answers: the sandbox stops reading it
// once its answers wait unread, so its memory stays flat, a normal client beside it gets every answer,
// and with its answers not going out the connection counts as idle and is closed.
void TestSandboxLimits::clientThatNeverReadsIsHeldBack()
{
    const QByteArray body = SandboxClient::signedBody(QStringLiteral("version.get"), {});
    const QByteArray request = postHead(body.size()) + body;
    QByteArray batch;
    while (batch.size() < 64 * 1024)
        batch += request;
    QTcpSocket flood;
    flood.setReadBufferSize(4096);
    flood.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(flood.waitForConnected(5000));
    flood.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    QCOMPARE(m_shop->call(QStringLiteral("shop.get_type")).errcode(), qint64(10000));

    constexpr qint64 FloodBytes = 24 * 1024 * 1024;
    qint64 flooded = 0;
    int batches = 0;
    int answered = 0;
    HeapPeak heap;
    while (flooded < FloodBytes && flood.state() == QAbstractSocket::ConnectedState) {
        // This end holds at most two batches: what the heap gains is the sandbox's.
        QVERIFY2(waitUntil([&flood, &batch] {
                     return flood.bytesToWrite() < batch.size() ||
                            flood.state() != QAbstractSocket::ConnectedState;
                 }),
                 "the flood was neither read nor closed");
        if (flood.state() != QAbstractSocket::ConnectedState)
            break;
        flood.write(batch);
        flooded += batch.size();
        if (++batches % 16 == 0) {
            QCOMPARE(m_shop->call(QStringLiteral("shop.get_type")).errcode(), qint64(10000));
            ++answered;
        }
    }
    const qint64 peak = heap.peakBytes();
    QVERIFY2(peak < 1024 * 1024, QByteArray::number(peak).constData());
    QVERIFY(waitUntil([&flood] { return flood.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(answered, batches / 16);
    QCOMPARE(m_shop->call(QStringLiteral("shop.get_type")).errcode(), qint64(10000));
}

// A client that pipelines many requests and reads the answers slowly gets every one of them, in turn,
// while the sandbox stops and goes on reading it as its answers wait and go out. Every other answer is
// large, so that they pass what the connection holds.
void TestSandboxLimits::pipelinedAnswersReadSlowlyComeInOrder()
{
    constexpr int Requests = 2000;
    const QByteArray large(8 * 1024, 'L');
    m_shop->sim(QStringLiteral("fail"), {{QStringLiteral("method"), QStringLiteral("version.get")},
                                         {QStringLiteral("status"), JsonValue(qint64(200))},
                                         {QStringLiteral("body"), QString::fromLatin1(large)},
                                         {QStringLiteral("count"), JsonValue(qint64(Requests / 2))}});
    const QByteArray body = SandboxClient::signedBody(QStringLiteral("version.get"), {});
    QByteArray requests;
    for (int i = 0; i < Requests; ++i)
        requests += i % 2 == 0 ? geocoderRequest(i) : postHead(body.size()) + body;
    QTcpSocket socket;
    socket.setReadBufferSize(16 * 1024);
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(requests);

    QByteArray got;
    QList<RawAnswer> answers;
    bool readable = true;
    // 16 KiB at a time, one turn of the event loop after another.
    QVERIFY(waitUntil(
        [&] {
            got += socket.read(16 * 1024);
            readable = takeAnswers(got, answers);
            return !readable || answers.size() >= Requests ||
                   socket.state() != QAbstractSocket::ConnectedState;
        },
        60000));
    QVERIFY2(readable, got.left(200).constData());
    QVERIFY2(answers.size() == Requests,
             qPrintable(QStringLiteral("%1 answers, the last %2 %3")
                            .arg(answers.size())
                            .arg(answers.isEmpty() ? 0 : answers.constLast().status)
                            .arg(QString::fromUtf8(answers.isEmpty() ? QByteArray()
                                                                     : answers.constLast().body.left(200)))));
    QVERIFY(got.isEmpty());
    for (int i = 0; i < Requests; ++i) {
        const RawAnswer &answer = answers.at(i);
        QCOMPARE(answer.status, 200);
        if (i % 2 == 0) {
            const JsonObject json = jsonObject(answer.body);
            const double latitude = json.value(QStringLiteral("result"))["location"]["lat"].text().toDouble();
            QCOMPARE(qRound((latitude - 22.5) * 1e5), i);
        } else {
            QCOMPARE(answer.body, large);
        }
    }
}

void TestSandboxLimits::clientCallsAgainAfterIdleClose()
{
    // The client keeps its connection for the next call; the sandbox closes it when idle, and the
    // next call still goes through.
    QCOMPARE(m_shop->call(QStringLiteral("shop.get_type")).errcode(), qint64(10000));
    QTest::qWait(IdleMs * 3);
    QCOMPARE(m_shop->call(QStringLiteral("shop.get_type")).errcode(), qint64(10000));
}

void TestSandboxLimits::listAndTextLengths_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("params");
    QTest::addColumn<qint64>("errcode");

    auto repeated = [](const QString &item, int count) {
        QStringList items;
        for (int i = 0; i < count; ++i)
            items << item;
        return items.join(u',');
    };
    QTest::newRow("50 platform ids") << "platform.bind"
                                     << QStringLiteral("{\"platform_ids\":[%1]}").arg(repeated("\"1\"", 50))
                                     << qint64(10000);
    QTest::newRow("51 platform ids") << "platform.bind"
                                     << QStringLiteral("{\"platform_ids\":[%1]}").arg(repeated("\"1\"", 51))
                                     << qint64(10006);
    QTest::newRow("6 order states") << "order.get_list"
                                    << "{\"order_status\":\"10,20,30,40,98,99\"}" << qint64(10000);
    QTest::newRow("7 order states") << "order.get_list"
                                    << QStringLiteral("{\"order_status\":\"%1\"}").arg(repeated("10", 7))
                                    << qint64(10006);
    const QString order = QStringLiteral("{\"actual_amount\":\"25.5\",\"is_collect\":\"1\","
                                         "\"receive_phone\":\"13512345678\",\"address\":\"科技园\",%1}");
    QTest::newRow("order coordinates")
        << "order.add" << order.arg("\"latitude\":\"22.540503\",\"longitude\":\"113.934528\"")
        << qint64(10000);
    QTest::newRow("order latitude of 33 characters")
        << "order.add" << order.arg(QStringLiteral("\"latitude\":\"22.") + QString(30, u'1') + "\"")
        << qint64(10006);
    QTest::newRow("order longitude out of range")
        << "order.add" << order.arg("\"longitude\":\"181\"") << qint64(10006);
    // Limits count characters: an emoji is one, though it takes two UTF-16 units.
    const QString emoji = QStringLiteral("😀");
    QTest::newRow("order remark of 200 emoji")
        << "order.add" << order.arg(QStringLiteral("\"remark\":\"%1\"").arg(emoji.repeated(200)))
        << qint64(10000);
    QTest::newRow("order remark of 201 emoji")
        << "order.add" << order.arg(QStringLiteral("\"remark\":\"%1\"").arg(emoji.repeated(201)))
        << qint64(10006);
    QTest::newRow("order add_type of 11 characters")
        << "order.add" << order.arg(QStringLiteral("\"add_type\":\"%1\"").arg(QString(11, u'1')))
        << qint64(10006);
    // Registration checks its texts before the SMS code.
    const QString shop = QStringLiteral(
        "{\"shop_name\":\"面馆\",\"shop_operator_name\":\"刘\",\"shop_phone\":\"0755-26001234\","
        "\"address\":\"后海大道1号\",\"type\":\"1\",\"new_password\":\"noodle2016\","
        "\"repeat_password\":\"noodle2016\",\"captcha_key\":\"k\",\"captcha_content\":\"1\",%1}");
    QTest::newRow("shop within limits")
        << "shop.add" << shop.arg("\"city\":\"深圳市\",\"latitude\":\"22.5\"") << qint64(20010);
    QTest::newRow("shop city of 50 emoji")
        << "shop.add" << shop.arg(QStringLiteral("\"city\":\"%1\"").arg(emoji.repeated(50))) << qint64(20010);
    QTest::newRow("shop city of 51 characters")
        << "shop.add" << shop.arg(QStringLiteral("\"city\":\"%1\"").arg(QString(51, u'市'))) << qint64(10006);
    QTest::newRow("shop latitude not a number")
        << "shop.add" << shop.arg("\"latitude\":\"north\"") << qint64(10006);
}

void TestSandboxLimits::listAndTextLengths()
{
    QFETCH(QString, method);
    QFETCH(QString, params);
    QFETCH(qint64, errcode);

    QVERIFY(m_shop->signIn(SandboxService::DemoPhone));
    const JsonObject given = jsonObject(params.toUtf8());
    QVERIFY(!given.isEmpty());
    const ServiceReply reply =
        method == QLatin1String("shop.add") ? m_shop->call(method, given) : m_shop->callAs(method, given);
    QVERIFY2(reply.errcode() == errcode, qPrintable(reply.message()));
    if (errcode == 10006)
        QVERIFY(QRegularExpression(QStringLiteral("\\p{Han}")).match(reply.message()).hasMatch());
}

void TestSandboxLimits::wrongPasswordsLockSignIn()
{
    SandboxClient client(m_server->port());
    const QString phone = SandboxService::DemoPhone;
    const SandboxOptions &options = m_server->service().options();
    qint64 errcode = 0;
    for (int i = 1; i < options.signInFailureLimit; ++i) {
        loginWith(client, phone, QStringLiteral("guess%1").arg(i), &errcode);
        QCOMPARE(errcode, qint64(20001));
    }
    // The last wrong password allowed locks sign-in, and says for how long.
    QString message = loginWith(client, phone, QStringLiteral("guess-last"), &errcode);
    QCOMPARE(errcode, qint64(40002));
    QCOMPARE(message, QStringLiteral("密码错误次数过多，请15分钟后再试"));
    // While locked the right password does not sign in either; another shop is not affected.
    m_clockOffset = options.signInLockSeconds - 90;
    message = loginWith(client, phone, DemoPassword, &errcode);
    QCOMPARE(errcode, qint64(40002));
    QCOMPARE(message, QStringLiteral("密码错误次数过多，请2分钟后再试"));
    QVERIFY(client.signIn(SandboxService::SecondDemoPhone));

    m_clockOffset = options.signInLockSeconds + 1;
    QVERIFY(client.signIn(phone));
    // The right password cleared the count: a wrong one is just wrong again.
    loginWith(client, phone, QStringLiteral("guess-again"), &errcode);
    QCOMPARE(errcode, qint64(20001));
    QVERIFY(m_log.contains(QStringLiteral("sign-in of shop 1001 locked after 10 wrong passwords")));
}

void TestSandboxLimits::lockCountsWithinItsWindow()
{
    SandboxClient client(m_server->port());
    const SandboxOptions &options = m_server->service().options();
    qint64 errcode = 0;
    auto wrongTimes = [&](int count) {
        for (int i = 0; i < count; ++i) {
            loginWith(client, SandboxService::DemoPhone, QStringLiteral("guess"), &errcode);
            if (errcode != 20001)
                return false;
        }
        return true;
    };
    QVERIFY(wrongTimes(options.signInFailureLimit - 1));
    // Once the window has passed, counting starts afresh.
    m_clockOffset = options.signInFailureWindowSeconds + 1;
    QVERIFY(wrongTimes(options.signInFailureLimit - 1));
    QVERIFY(client.signIn(SandboxService::DemoPhone));
    // A phone with no shop is just refused, however often.
    for (int i = 0; i < options.signInFailureLimit + 1; ++i) {
        loginWith(client, QStringLiteral("13000000000"), QStringLiteral("guess"), &errcode);
        QCOMPARE(errcode, qint64(20001));
    }
}

void TestSandboxLimits::passwordResetLiftsLock()
{
    SandboxClient client(m_server->port());
    const QString phone = SandboxService::DemoPhone;
    qint64 errcode = 0;
    for (int i = 0; i < m_server->service().options().signInFailureLimit; ++i)
        loginWith(client, phone, QStringLiteral("guess"), &errcode);
    QCOMPARE(errcode, qint64(40002));

    // The owner proves the phone with an SMS code and sets a new password: signed in at once.
    const QString smsKey = client.askSmsCode(phone);
    const ServiceReply reset =
        client.call(QStringLiteral("shop.forget_password"),
                    {{QStringLiteral("shop_phone"), phone},
                     {QStringLiteral("captcha_key"), smsKey},
                     {QStringLiteral("captcha_content"), smsCodeFromLog(m_log, phone)},
                     {QStringLiteral("new_password"), QStringLiteral("fresh2016")},
                     {QStringLiteral("repeat_password"), QStringLiteral("fresh2016")}});
    QCOMPARE(reset.errcode(), qint64(10000));
    QVERIFY(client.signIn(phone, QStringLiteral("fresh2016")));
}

void TestSandboxLimits::captchasExpire()
{
    auto keys = [&] {
        QStringList out;
        for (const JsonValue &captcha : m_shop->captchas())
            out << captcha["captcha_key"].toString();
        return out;
    };

    const QString oldImage = m_shop->newImageCaptcha();
    const QString oldSms = m_shop->askSmsCode(QStringLiteral("13712345678"));
    QVERIFY(!oldSms.isEmpty());
    // Six minutes on, the image captchas are gone; the SMS code is still alive.
    m_clockOffset = 6 * 60;
    const QString laterImage = m_shop->newImageCaptcha();
    QStringList now = keys();
    QVERIFY(!now.contains(oldImage));
    QVERIFY(now.contains(oldSms));
    QVERIFY(now.contains(laterImage));
    // Eleven minutes on, the SMS code is gone too.
    m_clockOffset = 11 * 60;
    const QString latestImage = m_shop->newImageCaptcha();
    now = keys();
    QVERIFY(!now.contains(oldSms));
    QVERIFY(!now.contains(laterImage));
    QCOMPARE(now, QStringList{latestImage});
}

QTEST_MAIN(TestSandboxLimits)
#include "tst_sandboxlimits.moc"
