// The request base against a real loopback server: the envelope test, the statuses, the failure
// roads of the transport, the lifetime rules and what is posted and logged.

#include "config.h"
#include "fakeappstate.h"
#include "fixtureserver.h"
#include "heappeak.h"
#include "jsontestutil.h"
#include "qvjsonutility.h"
#include "qvoperation.h"
#include "recordingdelegate.h"
#include "waituntil.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTest>

#include <cmath>
#include <limits>

using Kind = RecordingDelegate::Kind;
using Reply = FixtureServer::Reply;

namespace {

// JSON written with single quotes, which keeps the tables readable.
QByteArray j(const char *text)
{
    // Every single quote is turned into a double quote, so a JSON string written through this
    // helper cannot hold a literal apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// A request that reports its own end and lets a test shorten its time-out or silence its log line.
class ProbeOperation : public QvOperation
{
public:
    using QvOperation::QvOperation;
    using QvOperation::parseData;
    // Sets the test's flag when the request object is freed. The lifetime tests use it to see
    // whether the shared request went away during a callback, after it, or not at all.
    ~ProbeOperation() override
    {
        if (destroyed)
            *destroyed = true;
    }

    // Returned from timeoutInterval(). The timeout-interval row lowers it to 0.2, the counterpart
    // of the 200 ms override used in the other time-out row.
    double timeout = 10.0;
    // Returned from logsResponse(). False keeps the answer out of the answer log, even when the
    // answers category is switched on.
    bool logs = true;
    // Counted in the request itself rather than in the delegate, so destroyedDelegateGetsNothing
    // can still see the success work run after its delegate is deleted.
    int successHooks = 0;
    // Points at a flag owned by the test that outlives the request; null means no one is told.
    bool *destroyed = nullptr;
    std::optional<QString> *successText = nullptr; // the answer text the success hook got

protected:
    double timeoutInterval() const override { return timeout; }
    bool logsResponse() const override { return logs; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override
    {
        ++successHooks; // a side effect of the request itself, independent of the delegate
        if (successText)
            *successText = text.toString();
        QvOperation::parseSuccess(envelope, text);
    }
};

// The default body names method m. A request with a body is sent as POST, while getWithoutABody
// clears the body and gets a GET.
OpInfo infoFor(const QUrl &url, const QString &body = QStringLiteral("{\"method\":\"m\",\"params\":\"{}\"}"))
{
    OpInfo info;
    info.url = url;
    info.body = body;
    return info;
}

// Collects the log while it lives.
class LogCapture
{
public:
    // Drops lines left by any earlier capture and keeps the previous handler, so messages still
    // reach the normal test output.
    LogCapture()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    // Puts back whatever handler was installed before. Captures therefore have to end in reverse
    // order of creation.
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    // Records each message as category, '|', then the message text. logsTheAnswerNeverTheRequest
    // builds its expected line in this same form.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_lines.append(QString::fromUtf8(context.category) + QLatin1Char('|') + message);
        if (s_previous)
            s_previous(type, context, message);
    }
    // Static, because qInstallMessageHandler takes a plain function pointer, which cannot reach an
    // instance.
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// Each test gets a fresh loopback server and app state from init and loses them in cleanup. The
// shared network manager is deleted only in cleanupTestCase, apart from managerGoneEndsTheRequest.
class TestQvOperation : public QObject
{
    Q_OBJECT

    std::unique_ptr<FixtureServer> m_server;
    // Built with true in init. Tests call setHasNet on it to make a request fail before anything
    // is sent.
    std::unique_ptr<FakeAppState> m_appState;

    // Starts a request and waits for its callback; nothing unless exactly one arrived.
    static std::optional<RecordingDelegate::Call> roundTrip(const OpInfo &info, bool logs = true,
                                                            std::optional<QString> *successText = nullptr)
    {
        RecordingDelegate delegate;
        // Only this local shared pointer holds the request. If the request outlives the return, it
        // is being kept by its own running transfer.
        auto op = std::make_shared<ProbeOperation>(&delegate, info);
        op->logs = logs;
        op->successText = successText;
        op->executeOp();
        // A false result from waitForCalls ends here with nothing, which the caller's QVERIFY then
        // turns into a failure.
        if (!delegate.waitForCalls(1))
            return std::nullopt;
        QCoreApplication::processEvents(); // a second callback would show here
        if (delegate.count() != 1) {
            qWarning("%d callbacks", int(delegate.count()));
            return std::nullopt;
        }
        return delegate.last();
    }

    // Starts a request that nobody holds, its answer held by the server until released; gives a
    // weak reference to it once the server has it.
    std::weak_ptr<QvOperation> startUnheld(RecordingDelegate *delegate, bool *destroyed)
    {
        // A held reply is kept by the server until releaseHeld, so the request is still running
        // when this function returns.
        m_server->enqueue(FixtureServer::envelopeReply(JsonValue(1)).held());
        auto op = std::make_shared<ProbeOperation>(delegate, infoFor(m_server->url()));
        op->destroyed = destroyed;
        op->executeOp();
        if (!m_server->waitForRequests(1))
            qWarning("the server got no request");
        // Converting to a weak_ptr drops the only strong reference outside the request. From here
        // only the running transfer keeps it alive.
        return op;
    }

    // An invalid QVariant means the failure must carry no message at all. A valid one must match
    // the message exactly.
    static void verifyFail(const RecordingDelegate::Call &call, const QVariant &message)
    {
        QCOMPARE(call.kind, Kind::Fail);
        QCOMPARE(call.message.has_value(), message.isValid());
        if (message.isValid())
            QCOMPARE(*call.message, message.toString());
    }

private slots:
    void init()
    {
        // A new server for every test keeps queued replies, held answers and counters from leaking
        // between rows.
        m_server = std::make_unique<FixtureServer>();
        QVERIFY(m_server->isListening());
        m_appState = std::make_unique<FakeAppState>(true);
    }
    void cleanupTestCase()
    {
        // Closes the cached connections, TLS ones included, while the event loop still runs.
        delete QvOperation::network();
        // Flushing deferred deletions lets any objects scheduled with deleteLater during the
        // delete go before the event loop stops.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void cleanup()
    {
        // Zero is the value the tests use to go back to each request's own timeoutInterval. A test
        // that set 200 ms would otherwise shorten the time-outs of every test after it.
        QvOperation::setTimeoutOverrideMs(0);
        m_appState.reset();
        m_server.reset();
    }

    void envelope_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("message"); // invalid: nothing
        // The code column is checked only on the FailForErrorCode rows; all other rows carry 0.
        QTest::addColumn<qint64>("code");

        const auto success = int(Kind::Success);
        const auto fail = int(Kind::Fail);
        const auto relogin = int(Kind::FailForErrorCode);
        // These rows show the envelope rule. Errcode 10000, as a number or as text, succeeds
        // unless _success is true, 1 or 'yes'. Errcodes 20026 and 20027 ask for sign-in again with
        // the code and no message. Any other code, a missing errcode or a body that is not a JSON
        // object fails, carrying the message only when it is text.
        QTest::newRow("10000 without _success")
            << j("{'errcode':10000,'message':'','data':{'a':[1,'x']}}") << success << QVariant() << qint64(0);
        QTest::newRow("10000 with _success true") << j("{'errcode':10000,'_success':true,'message':'拒绝'}")
                                                  << fail << QVariant(QStringLiteral("拒绝")) << qint64(0);
        QTest::newRow("_success 'yes'") << j("{'errcode':10000,'_success':'yes','message':'M'}") << fail
                                        << QVariant(QStringLiteral("M")) << qint64(0);
        QTest::newRow("_success '0'")
            << j("{'errcode':10000,'_success':'0','data':1}") << success << QVariant() << qint64(0);
        QTest::newRow("_success 1") << j("{'errcode':10000,'_success':1,'message':'M'}") << fail
                                    << QVariant(QStringLiteral("M")) << qint64(0);
        QTest::newRow("_success 0") << j("{'errcode':10000,'_success':0}") << success << QVariant()
                                    << qint64(0);
        QTest::newRow("_success false")
            << j("{'errcode':10000,'_success':false}") << success << QVariant() << qint64(0);
        QTest::newRow("errcode '10000' as text")
            << j("{'errcode':'10000','data':null}") << success << QVariant() << qint64(0);
        QTest::newRow("20026 with a message")
            << j("{'errcode':20026,'message':'会话过期'}") << relogin << QVariant() << qint64(20026);
        QTest::newRow("20027 with a message")
            << j("{'errcode':20027,'message':'异地登录'}") << relogin << QVariant() << qint64(20027);
        QTest::newRow("other code with a message") << j("{'errcode':40001,'message':'参数错误'}") << fail
                                                   << QVariant(QStringLiteral("参数错误")) << qint64(0);
        QTest::newRow("other code without a message")
            << j("{'errcode':40001}") << fail << QVariant() << qint64(0);
        QTest::newRow("message not a text")
            << j("{'errcode':40001,'message':12}") << fail << QVariant() << qint64(0);
        QTest::newRow("no errcode") << j("{'message':'M','data':{}}") << fail << QVariant(QStringLiteral("M"))
                                    << qint64(0);
        QTest::newRow("not JSON") << QByteArray("errcode=10000") << fail << QVariant() << qint64(0);
        QTest::newRow("JSON array") << j("[{'errcode':10000}]") << fail << QVariant() << qint64(0);
        QTest::newRow("HTML page with 200")
            << readFixture("op_error_page.html") << fail << QVariant() << qint64(0);
        // Bytes that are not valid UTF-8 make the whole answer fail rather than being replaced, so
        // a damaged answer never reaches the delegate as a success.
        QTest::newRow("not UTF-8") << QByteArray("{\"errcode\":10000,\"data\":\"\xff\"}") << fail
                                   << QVariant() << qint64(0);
        QTest::newRow("encoded surrogate") << QByteArray("{\"errcode\":10000,\"data\":\"\xed\xa0\x80\"}") << fail
                                           << QVariant() << qint64(0);
        // A byte order mark before the JSON is skipped. The success hook's text drops it too, as
        // the remove(0xfeff) comparison in envelope() checks.
        QTest::newRow("leading byte order mark")
            << QByteArray("\xef\xbb\xbf") + j("{'errcode':10000,'data':'中'}") << success << QVariant() << qint64(0);
    }
    void envelope()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QVariant, message);
        QFETCH(qint64, code);
        m_server->enqueue(Reply(200, body));

        std::optional<QString> text;
        const auto call = roundTrip(infoFor(m_server->url()), true, &text);
        QVERIFY(call);
        QCOMPARE(call->kind, Kind(kind));
        if (Kind(kind) == Kind::Success) {
            // The whole envelope, not only "data"; the success hook also gets the answer's text.
            const auto expected = QvJsonUtility::jsonValueFromUtf8(body);
            QVERIFY(expected);
            QVERIFY(call->json() == *expected);
            QCOMPARE(text, std::optional<QString>(QString::fromUtf8(body).remove(QChar(0xfeff))));
        } else if (Kind(kind) == Kind::Fail) {
            verifyFail(*call, message);
        } else {
            QCOMPARE(call->code, code);
        }
    }

    void status_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QVariant>("message");

        const QByteArray envelope = FixtureServer::envelope(JsonValue(1));
        // Only 200, 204 and 206 succeed; 201 and every error status fail. A failing status carries
        // its body as the message when the body is non-empty UTF-8. Otherwise the message is
        // "ResponseCode:" followed by the number, as in the 404 row and the broken 500 row.
        QTest::newRow("200 empty") << 200 << QByteArray() << true << QVariant();
        QTest::newRow("204") << 204 << QByteArray() << true << QVariant();
        QTest::newRow("206 with an envelope") << 206 << envelope << true << QVariant();
        const QByteArray page = readFixture("op_error_page.html");
        QTest::newRow("500 with an HTML page") << 500 << page << false << QVariant(QString::fromUtf8(page));
        QTest::newRow("404 empty") << 404 << QByteArray() << false
                                   << QVariant(QStringLiteral("ResponseCode:404"));
        QTest::newRow("500 not UTF-8")
            << 500 << QByteArray("\xc3\x28 broken") << false << QVariant(QStringLiteral("ResponseCode:500"));
        QTest::newRow("502 with an envelope")
            << 502 << envelope << false << QVariant(QString::fromUtf8(envelope));
        QTest::newRow("201 is not a success")
            << 201 << envelope << false << QVariant(QString::fromUtf8(envelope));
    }
    void status()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QVariant, message);
        m_server->enqueue(Reply(status, body));

        RecordingDelegate delegate;
        auto op = std::make_shared<ProbeOperation>(&delegate, infoFor(m_server->url()));
        op->executeOp();
        QVERIFY(delegate.waitForCalls(1));
        QCOMPARE(delegate.count(), 1);
        // The status code stays readable after the request ends, and the request is no longer
        // running once its callback has been seen.
        QCOMPARE(op->statusCode(), qint64(status));
        QVERIFY(!op->isRunning());
        if (success) {
            QCOMPARE(delegate.last().kind, Kind::Success);
            if (body.isEmpty())
                QVERIFY(!delegate.last().result.isValid()); // nothing, not an empty envelope
            else
                QVERIFY(delegate.last().json() == *QvJsonUtility::jsonValueFromUtf8(body));
        } else {
            verifyFail(delegate.last(), message);
        }
    }

    // Both fail before executeOp returns and send nothing.
    void failsWithoutTransfer_data()
    {
        QTest::addColumn<bool>("hasNet");
        QTest::addColumn<bool>("signFailed");
        QTest::addColumn<QVariant>("message");
        // With no network the failure carries the no-network text. An OpInfo marked signFailed
        // fails with no message at all.
        QTest::newRow("no network") << false << false << QVariant(QvOperation::NoNetworkText);
        QTest::newRow("body not signed") << true << true << QVariant();
    }
    void failsWithoutTransfer()
    {
        QFETCH(bool, hasNet);
        QFETCH(bool, signFailed);
        QFETCH(QVariant, message);
        m_appState->setHasNet(hasNet);
        OpInfo info = infoFor(m_server->url());
        // A body that could not be signed is modelled as no body plus the signFailed mark. This is
        // the same state forMethod leaves, as unsignableParametersMarkTheInfo shows.
        if (signFailed) {
            info.body.reset();
            info.signFailed = true;
        }

        RecordingDelegate delegate;
        auto op = std::make_shared<ProbeOperation>(&delegate, info);
        op->executeOp();
        QCOMPARE(delegate.count(), 1); // synchronously
        verifyFail(delegate.last(), message);
        QVERIFY(!op->isRunning());

        // The next request is the first that reaches the server.
        m_appState->setHasNet(true);
        // The header only tells this reply apart. A received count of 1 afterwards proves the
        // failed request sent nothing to the server.
        m_server->enqueue(Reply(200, "").withHeader("X-Marker", "second"));
        RecordingDelegate next;
        auto second = std::make_shared<ProbeOperation>(&next, infoFor(m_server->url()));
        second->executeOp();
        QVERIFY(next.waitForCalls(1));
        QCOMPARE(m_server->receivedCount(), 1);
        // The first delegate still has exactly one call, so the failed request produced no later
        // callback.
        QCOMPARE(delegate.count(), 1);
    }

    void noNetworkText()
    {
        // The no-network text has a full-width comma, the failure text an ASCII one.
        QCOMPARE(QvOperation::NoNetworkText, QString::fromUtf8("网络有问题\xef\xbc\x8c请检查网络连接"));
        QCOMPARE(QvOperation::NetworkFailureText, QString::fromUtf8("网络异常,请检查您的手机网络"));
    }

    void networkFailure_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("dropped before the head") << "before-head";
        QTest::newRow("dropped mid-body") << "mid-body";
        QTest::newRow("time-out (test override)") << "timeout-override";
        QTest::newRow("time-out (timeoutInterval)") << "timeout-interval";
        QTest::newRow("connection refused") << "refused";
        QTest::newRow("redirect loop") << "redirect-loop";
        QTest::newRow("answer over the cap, with Content-Length") << "cap-length";
        QTest::newRow("answer over the cap, ended by close") << "cap-close";
    }
    void networkFailure()
    {
        QFETCH(QString, scenario);
        const QByteArray envelope = FixtureServer::envelope(JsonValue("ok"));
        QUrl url = m_server->url();
        double timeout = 10.0;
        // Each scenario makes the transfer fail in a different way. Every one must end in the same
        // single NetworkFailureText callback.
        if (scenario == "before-head") {
            m_server->enqueue(Reply(200, envelope).dropped(Reply::BeforeHead));
        } else if (scenario == "mid-body") {
            m_server->enqueue(Reply(200, envelope).dropped(Reply::MidBody));
        } else if (scenario == "timeout-override") {
            QvOperation::setTimeoutOverrideMs(200);
            m_server->enqueue(Reply(200, envelope).held());
        } else if (scenario == "timeout-interval") {
            timeout = 0.2;
            m_server->enqueue(Reply(200, envelope).held());
        } else if (scenario == "refused") {
            // Listening on port 0 takes a free port. Closing it at once leaves a port that refuses
            // connections.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            url.setPort(closed.serverPort());
            closed.close();
        } else if (scenario == "redirect-loop") {
            // The default reply answers every request, including each redirected one, with a
            // redirect to the same path, so the chain never ends.
            m_server->setDefaultReply(Reply(307).redirectedTo("/rest"));
        } else {
            // The body is one byte over MaxAnswerBytes. With endedByClose no length is announced
            // up front, so the cap cannot be checked from a header.
            Reply big(200, QByteArray(QvOperation::MaxAnswerBytes + 1, ' '));
            if (scenario == "cap-close")
                big.endedByClose();
            m_server->enqueue(big);
        }

        RecordingDelegate delegate;
        auto op = std::make_shared<ProbeOperation>(&delegate, infoFor(url));
        op->timeout = timeout;
        op->executeOp();
        QVERIFY(delegate.waitForCalls(1));
        // One more pass through the event loop would show a second callback, such as a finish
        // arriving after a time-out.
        QCoreApplication::processEvents();
        QCOMPARE(delegate.count(), 1);
        verifyFail(delegate.last(), QvOperation::NetworkFailureText);
        m_server->releaseHeld(); // a late answer changes nothing
        QCoreApplication::processEvents();
        QCOMPARE(delegate.count(), 1);
    }

    // The envelope is read from the answer's bytes: no UTF-16 copy of the whole answer is held
    // while it is read and handed on (it was 2 bytes a byte, beside what the values take).
    void readsTheAnswerWithoutACopy()
    {
        const QByteArray head = j("{'errcode':10000,'message':'','data':'");
        const QByteArray tail = j("'}");
        // 4 Mi characters decode to 8 MiB of text. A limit of 3 bytes per character leaves room
        // for that text (2 per character) but not for a UTF-16 copy of the whole answer besides
        // it.
        const qsizetype chars = 4 * 1024 * 1024;
        const QByteArray body = head + QByteArray(chars, 'x') + tail;
        RecordingDelegate delegate;
        auto op = std::make_shared<ProbeOperation>(&delegate, infoFor(m_server->url()));
        // Keeps the 4 MiB answer out of the test output.
        op->logs = false;
        qint64 peak = 0;
        {
            // Only parseData runs inside the HeapPeak scope, so building the body is not counted
            // in the peak.
            HeapPeak heap;
            op->parseData(body);
            peak = heap.peakBytes();
        }
        QCOMPARE(delegate.count(), 1);
        QCOMPARE(delegate.last().json()["data"].toString().size(), chars);
        // The "data" text itself takes 2 bytes a character.
        QVERIFY2(peak < 3 * chars, qPrintable(QStringLiteral("peak %1 bytes for %2 characters").arg(peak).arg(chars)));
    }

    // The cap is inclusive: an answer of exactly MaxAnswerBytes is read, whichever way it is framed.
    void answerAtTheCap_data()
    {
        QTest::addColumn<bool>("endedByClose");
        QTest::newRow("Content-Length") << false;
        QTest::newRow("ended by close") << true;
    }
    void answerAtTheCap()
    {
        QFETCH(bool, endedByClose);
        const QByteArray head = j("{'errcode':10000,'message':'','data':'");
        const QByteArray tail = j("'}");
        // The filler length is chosen so that head, filler and tail together come to exactly
        // MaxAnswerBytes, as the next line checks.
        QByteArray body =
            head + QByteArray(QvOperation::MaxAnswerBytes - head.size() - tail.size(), 'x') + tail;
        QCOMPARE(body.size(), QvOperation::MaxAnswerBytes);
        Reply reply(200, body);
        if (endedByClose)
            reply.endedByClose();
        m_server->enqueue(reply);

        const auto call = roundTrip(infoFor(m_server->url()), false); // 16 MiB stay out of the test log
        QVERIFY(call);
        QCOMPARE(call->kind, Kind::Success);
        // The decoded data is as long as the filler, so no byte was cut off at the cap.
        QCOMPARE(call->json()["data"].toString().size(), body.size() - head.size() - tail.size());
    }

    // A 307 keeps the method and the body, at every step of a chain.
    void followsARedirect_data()
    {
        QTest::addColumn<int>("hops");
        QTest::newRow("one redirect") << 1;
        QTest::newRow("two redirects") << 2;
    }
    void followsARedirect()
    {
        QFETCH(int, hops);
        // Hop i redirects to /moved followed by i. The reply queued after all the hops is the real
        // envelope.
        for (int i = 1; i <= hops; ++i)
            m_server->enqueue(Reply(307).redirectedTo("/moved" + QByteArray::number(i)));
        m_server->enqueue(FixtureServer::envelopeReply(JsonValue("moved")));
        const OpInfo info = infoFor(m_server->url());
        const auto call = roundTrip(info);
        QVERIFY(call);
        QCOMPARE(call->kind, Kind::Success);
        QVERIFY(call->json()["data"] == JsonValue("moved"));
        // The server gets one request for the original path plus one per hop. Entry 0 is the
        // original request, so the per-hop checks start at 1.
        QCOMPARE(m_server->receivedCount(), 1 + hops);
        for (int i = 1; i <= hops; ++i) {
            const auto moved = m_server->received().at(i);
            QCOMPARE(moved.path, "/moved" + QByteArray::number(i));
            QCOMPARE(moved.method, QByteArray("POST"));
            QCOMPARE(moved.body, info.body->toUtf8());
        }
    }

    void postsTheSignedBody_data()
    {
        QTest::addColumn<int>("remarkRepeats");
        QTest::newRow("small body") << 1;
        // 20000 repeats make a body large enough to go up in many pieces; it must still arrive
        // byte for byte.
        QTest::newRow("body of many upload chunks") << 20000;
    }
    void postsTheSignedBody()
    {
        QFETCH(int, remarkRepeats);
        // Pointing the current config at the loopback server makes forMethod build its URL from
        // it, as the comparison with m_server->url() checks.
        Config config = Config::current();
        config.endpoint = m_server->url();
        Config::setCurrent(config);
        JsonObject params;
        params.insert(QStringLiteral("shop_id"), JsonValue(QStringLiteral("12")));
        params.insert(QStringLiteral("order_id"), JsonValue(qint64(905)));
        params.insert(QStringLiteral("is_check"), JsonValue(true));
        // Quotes, a slash and a newline in the remark exercise escaping in both the JSON and the
        // form-encoded body.
        params.insert(QStringLiteral("remark"),
                      JsonValue(QStringLiteral("门口\"左转\"/\n").repeated(remarkRepeats)));
        const OpInfo info = OpInfo::forMethod(QStringLiteral("order.get"), params);
        QVERIFY(!info.signFailed);
        QVERIFY(info.body);
        QCOMPARE(info.url, m_server->url());

        const auto call = roundTrip(info);
        QVERIFY(call);
        QCOMPARE(call->kind, Kind::Success);
        const auto request = m_server->lastReceived();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/rest"));
        QCOMPARE(request.body, info.body->toUtf8());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // The method and parameters the server reports must equal those the request was built
        // from.
        QCOMPARE(request.serviceMethod, QStringLiteral("order.get"));
        QVERIFY(request.params == params);
    }

    void getWithoutABody()
    {
        OpInfo info = infoFor(m_server->url());
        // Without a body, the request goes out as GET and carries nothing.
        info.body.reset();
        const auto call = roundTrip(info);
        QVERIFY(call);
        QCOMPARE(call->kind, Kind::Success);
        QCOMPARE(m_server->lastReceived().method, QByteArray("GET"));
        QVERIFY(m_server->lastReceived().body.isEmpty());
    }

    void unsignableParametersMarkTheInfo()
    {
        JsonObject params;
        // Infinity has no JSON form, so signing these parameters fails. forMethod marks the info
        // and leaves it without a body.
        params.insert(QStringLiteral("amount"), JsonValue(std::numeric_limits<double>::infinity()));
        const OpInfo info = OpInfo::forMethod(QStringLiteral("order.add"), params);
        QVERIFY(info.signFailed);
        QVERIFY(!info.body);
    }

    // Answers hold customers' names, phones and addresses: they are logged only where the answer
    // log is switched on (QT_LOGGING_RULES="shop.service.answers.debug=true"), never the sign-in
    // answer, and never a request.
    void logsTheAnswerNeverTheRequest_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("logs");
        QTest::addColumn<bool>("expectLine");
        // With the default rules nothing is logged. Only switching on the answers category itself
        // makes the line appear, and logs=false keeps it out even then.
        QTest::newRow("by default") << QString() << true << false;
        QTest::newRow("answer log switched on")
            << QStringLiteral("shop.service.answers.debug=true") << true << true;
        QTest::newRow("another category switched on")
            << QStringLiteral("shop.service.debug=true\nshop.service.info=true") << true << false;
        QTest::newRow("switched on, request that keeps its answer out of the log")
            << QStringLiteral("shop.service.answers.debug=true") << false << false;
    }
    void logsTheAnswerNeverTheRequest()
    {
        QFETCH(QString, rules);
        QFETCH(bool, logs);
        QFETCH(bool, expectLine);
        // The answer carries a phone-like value and the request a password-like one. The loop
        // below searches every captured line for both.
        const QByteArray answer =
            FixtureServer::envelope(JsonValue(JsonObject{{"receive_phone", JsonValue("13912345678")}}));
        m_server->enqueue(Reply(200, answer));
        const QString body =
            QStringLiteral("{\"method\":\"shop.login\",\"params\":\"{\\\"password\\\":\\\"pw-7731\\\"}\"}");

        QLoggingCategory::setFilterRules(rules);
        // The guard resets the rules even when a QVERIFY returns early, so later tests run with
        // the default categories.
        const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        // Capture begins after the rules are set and before the request starts, so every line the
        // request logs is seen.
        LogCapture log;
        RecordingDelegate delegate;
        auto op = std::make_shared<ProbeOperation>(&delegate, infoFor(m_server->url(), body));
        op->logs = logs;
        op->executeOp();
        QVERIFY(delegate.waitForCalls(1));

        // The expected line is the answers category, four '=' signs, then the raw answer text.
        const QString line = QStringLiteral("shop.service.answers|====") + QString::fromUtf8(answer);
        QCOMPARE(log.lines().contains(line), expectLine);
        for (const QString &l : log.lines()) {
            QVERIFY2(!l.contains(QStringLiteral("pw-7731")), qPrintable(l));
            if (!expectLine)
                QVERIFY2(!l.contains(QStringLiteral("13912345678")), qPrintable(l));
        }
    }

    void https_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("untrusted certificate") << false;
        QTest::newRow("trusted certificate") << true;
    }
    void https()
    {
        QFETCH(bool, trusted);
        const QSslCertificate certificate(readFixture("op_tls_cert.pem"), QSsl::Pem);
        const QSslKey key(readFixture("op_tls_key.pem"), QSsl::Rsa, QSsl::Pem);
        QVERIFY(!certificate.isNull() && !key.isNull());
        // Each row's original default configuration is restored right after the round trip, before
        // any QVERIFY can return early and leave the fixture CA trusted for later tests.
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        if (trusted) {
            QSslConfiguration configuration = original;
            // Trusting the fixture certificate as a CA lets the handshake succeed in the trusted
            // row only.
            configuration.addCaCertificate(certificate);
            QSslConfiguration::setDefaultConfiguration(configuration);
        }
        m_server->useTls(certificate, key);
        m_server->enqueue(FixtureServer::envelopeReply(JsonValue("secure")));

        const auto call = roundTrip(infoFor(m_server->url()));
        QSslConfiguration::setDefaultConfiguration(original);
        QVERIFY(call);
        QCOMPARE(m_server->url().scheme(), QStringLiteral("https"));
        if (trusted) {
            QCOMPARE(call->kind, Kind::Success);
            QVERIFY(call->json()["data"] == JsonValue("secure"));
        } else {
            // The certificate error is never ignored.
            verifyFail(*call, QvOperation::NetworkFailureText);
            // No request reaching the server shows the handshake failed before any HTTP request
            // was read.
            QCOMPARE(m_server->receivedCount(), 0);
        }
    }

    // No https-to-http redirect: the plain password would travel in the clear.
    void refusesARedirectToPlainHttp()
    {
        const QSslCertificate certificate(readFixture("op_tls_cert.pem"), QSsl::Pem);
        const QSslKey key(readFixture("op_tls_key.pem"), QSsl::Rsa, QSsl::Pem);
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        QSslConfiguration configuration = original;
        configuration.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(configuration);

        // A plain HTTP server that would answer if the redirect were followed.
        FixtureServer plain;
        plain.setDefaultReply(FixtureServer::envelopeReply(JsonValue("plain")));
        m_server->useTls(certificate, key);
        // toEncoded gives an absolute http URL, so the redirect leads from https to plain http.
        m_server->enqueue(Reply(307).redirectedTo(plain.url().toEncoded()));

        const auto call = roundTrip(infoFor(m_server->url()));
        QSslConfiguration::setDefaultConfiguration(original);
        QVERIFY(call);
        verifyFail(*call, QvOperation::NetworkFailureText);
        // The https server saw only the first request, and the plain server saw nothing.
        QCOMPARE(m_server->receivedCount(), 1);
        QCOMPARE(plain.receivedCount(), 0);
    }

    // A redirect to another origin (here another port of the loopback host) would carry the signed
    // body, session included, to a server that is not the service, and report its answer as the
    // service's. The request ends with the network failure instead, and nothing reaches the other
    // server, whether the method is sent once or may be sent again.
    void refusesARedirectToAnotherOrigin_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("mayResend");
        QTest::newRow("307, order.add") << 307 << false;
        QTest::newRow("302, order.add") << 302 << false;
        QTest::newRow("307, read-only method") << 307 << true;
        QTest::newRow("302, read-only method") << 302 << true;
    }
    void refusesARedirectToAnotherOrigin()
    {
        QFETCH(int, status);
        QFETCH(bool, mayResend);
        FixtureServer elsewhere;
        QVERIFY(elsewhere.isListening());
        elsewhere.setDefaultReply(FixtureServer::envelopeReply(JsonValue("elsewhere")));
        m_server->enqueue(Reply(status).redirectedTo(elsewhere.url().toEncoded()));

        OpInfo info = infoFor(m_server->url(), QStringLiteral("{\"method\":\"order.add\",\"params\":\"{}\"}"));
        // Both values of mayResend run with the same body, so the refusal does not depend on
        // whether the method may be sent again.
        info.mayResend = mayResend;
        const auto call = roundTrip(info);
        QVERIFY(call);
        verifyFail(*call, QvOperation::NetworkFailureText);
        QCOMPARE(m_server->receivedCount(), 1);
        QTest::qWait(50); // anything still on its way to the other server arrives
        QCOMPARE(elsewhere.receivedCount(), 0);
        // No connection was opened toward the other origin either, not just no request completed.
        QCOMPARE(elsewhere.connectionCount(), 0);
    }

    void destroyedDelegateGetsNothing()
    {
        m_server->enqueue(FixtureServer::envelopeReply(JsonValue(1)).held());
        auto *delegate = new RecordingDelegate;
        auto op = std::make_shared<ProbeOperation>(delegate, infoFor(m_server->url()));
        op->executeOp();
        // Waiting until the server holds the answer ensures the transfer is under way before the
        // delegate goes.
        QVERIFY(waitUntil([&] { return m_server->heldCount() == 1; }));
        delete delegate; // ASan reports any later call into it
        // delegate() reads null right after the delete, so the request tracks its delegate's
        // lifetime instead of keeping a dangling pointer.
        QVERIFY(op->delegate() == nullptr);

        m_server->releaseHeld();
        QVERIFY(waitUntil([&] { return !op->isRunning(); }));
        QCOMPARE(op->successHooks, 1); // the request's own work still happens
    }

    // A delegate that drops its only reference to the request inside the callback cannot free the
    // request under its own feet; the request is freed once the callback has returned.
    void delegateDropsTheRequestInItsCallback_data()
    {
        QTest::addColumn<bool>("hasNet");
        QTest::newRow("synchronous no-network failure") << false;
        QTest::newRow("answer from the server") << true;
    }
    void delegateDropsTheRequestInItsCallback()
    {
        QFETCH(bool, hasNet);
        m_appState->setHasNet(hasNet);
        m_server->enqueue(FixtureServer::envelopeReply(JsonValue(1)));

        bool destroyed = false;
        // Starts as true, so the check fails if the callback never ran to overwrite it.
        bool destroyedDuringCallback = true;
        RecordingDelegate delegate;
        auto op = std::make_shared<ProbeOperation>(&delegate, infoFor(m_server->url()));
        op->destroyed = &destroyed;
        // The callback drops the test's only strong reference, then records whether the destructor
        // had already run at that point.
        delegate.onCall = [&](const RecordingDelegate::Call &) {
            op.reset();
            destroyedDuringCallback = destroyed;
        };
        QvOperation *raw = op.get();
        raw->executeOp();
        QVERIFY(delegate.waitForCalls(1));
        QVERIFY(!destroyedDuringCallback);
        // The request is freed by the time the wait ends, so the release was only put off until
        // the callback returned.
        QVERIFY(destroyed);
        QCOMPARE(delegate.count(), 1);
    }

    // An unreferenced request lives until its answer, then goes.
    void runningRequestKeepsItselfAlive()
    {
        RecordingDelegate delegate;
        bool destroyed = false;
        const std::weak_ptr<QvOperation> weak = startUnheld(&delegate, &destroyed);
        // The server has the request but no answer yet, and the test holds only a weak reference.
        // Whatever keeps the request alive is the request itself.
        QCOMPARE(m_server->receivedCount(), 1);
        QVERIFY(!destroyed);
        m_server->releaseHeld();
        QVERIFY(delegate.waitForCalls(1));
        QCOMPARE(delegate.last().kind, Kind::Success);
        QVERIFY(destroyed);
        QVERIFY(weak.expired());
    }

    void cancelRunsNoHook()
    {
        m_server->enqueue(FixtureServer::envelopeReply(JsonValue(1)).held());
        RecordingDelegate delegate;
        bool destroyed = false;
        auto op = std::make_shared<ProbeOperation>(&delegate, infoFor(m_server->url()));
        op->destroyed = &destroyed;
        // runningCount is shared by every request, so the test works from the value it finds here
        // rather than from zero.
        const int running = QvOperation::runningCount();
        op->executeOp();
        QCOMPARE(QvOperation::runningCount(), running + 1);
        QVERIFY(m_server->waitForRequests(1));
        std::weak_ptr<QvOperation> weak = op;
        // Cancelling ends the request at once: it stops running and the shared count drops back
        // before any event is processed.
        op->cancelOp();
        QVERIFY(!op->isRunning());
        QCOMPARE(QvOperation::runningCount(), running);
        op.reset();
        QVERIFY(destroyed); // the self-reference went with the transfer
        // The released answer arrives for a transfer that is already closed, and must reach no
        // one.
        m_server->releaseHeld();

        // A later request's answer arrives; the cancelled one's never does.
        RecordingDelegate later;
        m_server->enqueue(FixtureServer::envelopeReply(JsonValue(2)));
        auto second = std::make_shared<ProbeOperation>(&later, infoFor(m_server->url()));
        second->executeOp();
        QCOMPARE(QvOperation::runningCount(), running + 1);
        QVERIFY(later.waitForCalls(1));
        QCOMPARE(QvOperation::runningCount(), running);
        // The cancelled request's delegate still has no call after the later request finished,
        // even though events were processed meanwhile.
        QCOMPARE(delegate.count(), 0);
        QVERIFY(weak.expired());
    }

    // The network manager going while a request runs (the application ending) takes the reply
    // without a finish: the request ends without an answer and no longer holds itself.
    void managerGoneEndsTheRequest()
    {
        RecordingDelegate delegate;
        bool destroyed = false;
        const int running = QvOperation::runningCount();
        const std::weak_ptr<QvOperation> weak = startUnheld(&delegate, &destroyed);
        QCOMPARE(m_server->receivedCount(), 1);
        QCOMPARE(QvOperation::runningCount(), running + 1);
        // Deleting the shared manager mid-transfer is what happens when the application ends. The
        // destructor flag and the count are checked right after, with no event processing in
        // between.
        delete QvOperation::network();
        QVERIFY(destroyed);
        QVERIFY(weak.expired());
        QCOMPARE(QvOperation::runningCount(), running);
        m_server->releaseHeld();
        // The wait gives a released answer time to arrive; the delegate must still have nothing.
        QTest::qWait(50);
        QCOMPARE(delegate.count(), 0);
        // A new manager serves the next request.
        m_server->enqueue(FixtureServer::envelopeReply(JsonValue(2)));
        const auto next = roundTrip(infoFor(m_server->url()));
        QVERIFY(next);
        QCOMPARE(next->kind, Kind::Success);
    }

    // Qt repeats a request by itself when its connection closes before any answer; for a request
    // that creates an order or moves money that would be a second order or payment. The service
    // receives it once and the shop sees the network failure.
    void sentOnce_data()
    {
        QTest::addColumn<bool>("keptAlive");
        QTest::addColumn<bool>("redirected");
        QTest::newRow("fresh connection") << false << false;
        QTest::newRow("kept-alive connection") << true << false;
        QTest::newRow("after a redirect") << false << true;
    }
    void sentOnce()
    {
        QFETCH(bool, keptAlive);
        QFETCH(bool, redirected);
        // A first successful round trip leaves one connection open for the tested request to
        // reuse.
        if (keptAlive) {
            const auto first = roundTrip(infoFor(m_server->url()));
            QVERIFY(first);
            QCOMPARE(first->kind, Kind::Success);
            QCOMPARE(m_server->openConnectionCount(), 1);
        }
        if (redirected)
            m_server->enqueue(Reply(307).redirectedTo("/moved"));
        // The server drops the connection before sending any head, the case in which Qt would send
        // the request again by itself.
        m_server->enqueue(FixtureServer::envelopeReply(JsonValue("created")).dropped(Reply::BeforeHead));
        const OpInfo info = infoFor(m_server->url(), QStringLiteral("{\"method\":\"order.add\"}"));

        const auto call = roundTrip(info);
        QVERIFY(call);
        verifyFail(*call, QvOperation::NetworkFailureText);
        // The first round trip adds one request when keptAlive is set, and the redirecting request
        // adds one when redirected is set. That gives 1, 2 or 2; a repeat would make it one more.
        QCOMPARE(m_server->receivedCount(), 1 + int(keptAlive) + int(redirected));
        QCOMPARE(m_server->lastReceived().path, redirected ? QByteArray("/moved") : QByteArray("/rest"));
        QCOMPARE(m_server->lastReceived().body, info.body->toUtf8());
        // A single connection in total shows that none was opened to repeat the request, even on
        // the kept-alive row.
        QCOMPARE(m_server->connectionCount(), 1);
    }

    // The service may close a kept-alive connection just as the next request goes out on it, which
    // then never reaches the service. A read-only method goes again on a new connection and gets
    // its answer; a method that creates or moves something is not repeated by the transport and
    // fails with the network text, and so is a method the service method table lacks.
    void keptAliveConnectionClosedByTheService_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("resent");
        // The first list is expected never to be repeated and the second to be repeated. A name
        // outside both is treated like the first list and logs a warning naming it.
        for (const char *method :
             {"shop.login", "shop.add", "shop.forget_password", "shop.change_password", "shop.reassign",
              "shop.upload_push_token", "order.add", "order.add_list", "order.cancel", "platform.bind",
              "balance.withdraw", "pay.add", "captcha.sms", "advice.add"})
            QTest::newRow(method) << QString::fromLatin1(method) << false;
        for (const char *method :
             {"shop.get", "shop.get_type", "order.get", "order.get_list", "order.get_address",
              "courier.get_list", "stats.shop", "platform.get_list", "balance.get_list", "pay.get",
              "captcha.image", "message.get_list", "message.get", "version.get"})
            QTest::newRow(method) << QString::fromLatin1(method) << true;
        QTest::newRow("a name the table lacks") << QStringLiteral("order.refund") << false;
    }
    void keptAliveConnectionClosedByTheService()
    {
        QFETCH(QString, method);
        QFETCH(bool, resent);
        Config config = Config::current();
        config.endpoint = m_server->url();
        Config::setCurrent(config);
        // This reply makes the server close the kept-alive connection just as the next request
        // goes out on it.
        m_server->enqueue(FixtureServer::envelopeReply(JsonValue("first")).closedBeforeNextRequest());
        const auto first = roundTrip(infoFor(m_server->url()));
        QVERIFY(first);
        QCOMPARE(first->kind, Kind::Success);
        QCOMPARE(m_server->openConnectionCount(), 1);

        // Only the unknown name warns. ignoreMessage also fails the test if that warning never
        // appears.
        if (method == QLatin1String("order.refund"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("order\\.refund")));
        const OpInfo info = OpInfo::forMethod(method, JsonObject{{"order_id", "905"}});
        m_server->enqueue(FixtureServer::envelopeReply(JsonValue("again")));
        const auto call = roundTrip(info);
        QVERIFY(call);
        QCOMPARE(m_server->unreadCount(), 1);
        if (resent) {
            QCOMPARE(call->kind, Kind::Success);
            QVERIFY(call->json()["data"] == JsonValue("again"));
            QCOMPARE(m_server->receivedCount(), 2);
            QCOMPARE(m_server->lastReceived().serviceMethod, method);
            QCOMPARE(m_server->lastReceived().body, info.body->toUtf8());
            // Two connections: the first one, closed by the service, and a fresh one for the
            // repeat.
            QCOMPARE(m_server->connectionCount(), 2);
        } else {
            verifyFail(*call, QvOperation::NetworkFailureText);
            QCOMPARE(m_server->receivedCount(), 1); // the service never received it
            QCOMPARE(m_server->connectionCount(), 1);
        }
    }

    // Qt opens at most six connections to one host. A transfer that ends without its answer (timed
    // out or cancelled) must close its connection; otherwise six of them leave every later request
    // waiting for a connection until it times out.
    void endedTransfersFreeTheirConnection()
    {
        const Reply held = FixtureServer::envelopeReply(JsonValue("late")).held();
        // 200 ms time-outs let the eight held answers expire quickly. Eight is more than the six
        // connections allowed per host, so leaking one connection per time-out would stall the
        // later rounds.
        QvOperation::setTimeoutOverrideMs(200);
        for (int i = 0; i < 8; ++i) {
            m_server->enqueue(held);
            const auto call = roundTrip(infoFor(m_server->url()));
            QVERIFY(call);
            verifyFail(*call, QvOperation::NetworkFailureText);
        }
        // The server still holds all eight answers; only the client side gave up on them.
        QCOMPARE(m_server->heldCount(), 8);
        QVERIFY2(waitUntil([&] { return m_server->openConnectionCount() == 0; }),
                 qPrintable(QStringLiteral("%1 open").arg(m_server->openConnectionCount())));

        QvOperation::setTimeoutOverrideMs(0);
        for (int i = 0; i < 8; ++i) {
            m_server->enqueue(held);
            RecordingDelegate delegate;
            auto op = std::make_shared<ProbeOperation>(&delegate, infoFor(m_server->url()));
            op->executeOp();
            // The count keeps the eight from the first loop, so round i waits for 9 + i: 9 at i =
            // 0, 16 at i = 7.
            QVERIFY(waitUntil([&] { return m_server->heldCount() == 9 + i; }));
            op->cancelOp();
            // Processing events after the cancel would show any callback; none may come.
            QCoreApplication::processEvents();
            QCOMPARE(delegate.count(), 0);
        }
        QVERIFY2(waitUntil([&] { return m_server->openConnectionCount() == 0; }),
                 qPrintable(QStringLiteral("%1 open").arg(m_server->openConnectionCount())));

        // This request can only succeed if the sixteen ended transfers gave back their
        // connections.
        m_server->enqueue(FixtureServer::envelopeReply(JsonValue("answered")));
        const auto call = roundTrip(infoFor(m_server->url()));
        QVERIFY(call);
        QCOMPARE(call->kind, Kind::Success);
        QVERIFY(call->json()["data"] == JsonValue("answered"));
    }

    void concurrentRequestsBothCallBack()
    {
        m_server->enqueue(FixtureServer::envelopeReply(JsonValue("first")).held());
        m_server->enqueue(FixtureServer::envelopeReply(JsonValue("second")).held());
        RecordingDelegate delegate; // one screen, two requests, as a screen replacing its current one
        auto first = std::make_shared<ProbeOperation>(&delegate, infoFor(m_server->url()));
        first->executeOp();
        QVERIFY(m_server->waitForRequests(1));
        auto second = std::make_shared<ProbeOperation>(&delegate, infoFor(m_server->url()));
        second->executeOp();
        QVERIFY(waitUntil([&] { return m_server->heldCount() == 2; }));

        // The answer released first must reach the delegate first. calls[0] carrying "second"
        // shows that two requests sharing one delegate each report their own answer, in the order
        // they finish.
        m_server->releaseHeld(1);
        QVERIFY(delegate.waitForCalls(1));
        m_server->releaseHeld();
        QVERIFY(delegate.waitForCalls(2));
        QVERIFY(delegate.calls[0].json()["data"] == JsonValue("second"));
        QVERIFY(delegate.calls[1].json()["data"] == JsonValue("first"));
    }
};

QTEST_GUILESS_MAIN(TestQvOperation)
#include "tst_qvoperation.moc"
