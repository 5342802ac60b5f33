// The /sim/ control paths: scripted failures, delayed and held answers, sessions, order states,
// payment settlement, state for assertions and reset.

#include "sandboxtestclient.h"

#include <QStandardPaths>

namespace {

// Parses a JSON object literal written in the test into the JsonObject that the client's call and
// sim helpers take.
JsonObject params(const QString &json)
{
    return jsonObject(json.toUtf8());
}

// Asks order.get_list for page 1 of the orders in the given status and returns the first one's id.
// Callers depend on the demo data holding at least one order in that state.
QString firstOrderInState(SandboxClient &client, const QString &state)
{
    const JsonValue list =
        client
            .callAs(QStringLiteral("order.get_list"), {{QStringLiteral("order_status"), state},
                                                       {QStringLiteral("page_no"), QStringLiteral("1")}})
            .data()["list"];
    return list.at(0)["order_id"].text();
}

} // namespace

// All slots share one sandbox server and one client. init resets the simulated state and signs the
// demo shop in before every test function, so a fault, hold or expired session scripted by one
// test cannot reach the next.
class TestSandboxSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void failNext_data();
    void failNext();
    void delayedAnswerComesAfterLaterOne();
    void heldAnswersReleasedInChosenOrder();
    void heldAnswerWhoseClientGaveUp();
    void stoppingWithHeldAnswer();
    void expireSessionsOfOneShop();
    void advanceOrder();
    void delayedSettlement();
    void stateAndReset();
    void badControlCalls();

private:
    // Owns the server for the whole run; cleanupTestCase destroys the client first, then the
    // server.
    std::unique_ptr<SandboxServer> m_server;
    // The client signed in as the demo shop, used for both service calls and /sim/ control calls.
    std::unique_ptr<SandboxClient> m_shop;
};

void TestSandboxSim::initTestCase()
{
    // Qt's test mode sends QStandardPaths locations to test directories, so the sandbox's files
    // stay apart from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    Config::setCurrent(Config::defaults());
    m_server = std::make_unique<SandboxServer>(testOptions());
    // start(0) lets the system pick a free port; a zero return means the server did not start.
    QVERIFY(m_server->start(0) != 0);
    m_shop = std::make_unique<SandboxClient>(m_server->port());
}

void TestSandboxSim::cleanupTestCase()
{
    m_shop.reset();
    m_server.reset();
}

void TestSandboxSim::init()
{
    // The reset must come before the sign-in: stateAndReset shows that a reset leaves no sessions,
    // so a sign-in made earlier would be lost.
    m_shop->sim(QStringLiteral("reset"));
    QVERIFY(m_shop->signIn(SandboxService::DemoPhone));
}

// Each row scripts one fault with /sim/fail and then calls the methods in turn, comparing status
// and errcode index by index. An errcode of 0 skips the envelope check for bodies that are not
// envelopes.
void TestSandboxSim::failNext_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QStringList>("methods"); // called in turn after the control call
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QList<qint64>>("errcodes"); // 0: not an envelope
    QTest::addColumn<QByteArray>("body");        // the exact body of the first answer, when set

    // The fault is bound to shop.get, and the first call uses it up, so the second shop.get gets
    // the ordinary 10000.
    QTest::newRow("error code") << "{\"method\":\"shop.get\",\"errcode\":20026}"
                                << QStringList{"shop.get", "shop.get"} << QList<int>{200, 200}
                                << QList<qint64>{20026, 10000} << QByteArray();
    // With no method named, the fault applies to whatever call comes next. Its body carries the
    // scripted message and a null data member.
    QTest::newRow("error with a message, any method")
        << "{\"errcode\":10099,\"message\":\"系统维护中\"}" << QStringList{"courier.get_list"}
        << QList<int>{200} << QList<qint64>{10099}
        << QByteArray("{\"errcode\":10099,\"message\":\"系统维护中\",\"data\":null}");
    // A status fault sends the raw page as the body, so the row compares the body exactly and
    // skips the errcode.
    QTest::newRow("HTTP 500 with a page")
        << "{\"status\":500,\"body\":\"<html>内部错误</html>\"}" << QStringList{"shop.get", "shop.get"}
        << QList<int>{500, 200} << QList<qint64>{0, 10000} << QByteArray("<html>内部错误</html>");
    // The expected body is QByteArray(""), which is not null, so the exact-body check runs and
    // proves the 404 body is empty.
    QTest::newRow("HTTP 404 without a body") << "{\"status\":404}" << QStringList{"shop.get"}
                                             << QList<int>{404} << QList<qint64>{0} << QByteArray("");
    // A fault for order.get leaves stats.shop alone. The first order.get takes the fault, and the
    // second, which has no order id, gets the service's own 10006.
    QTest::newRow("another method's fault waits")
        << "{\"method\":\"order.get\",\"errcode\":10099}"
        << QStringList{"stats.shop", "order.get", "order.get"} << QList<int>{200, 200, 200}
        << QList<qint64>{10000, 10099, 10006} << QByteArray();
    // count 2 keeps the fault for the next two calls of any method, so stats.shop also fails
    // between the two shop.get calls.
    QTest::newRow("twice") << "{\"errcode\":10099,\"count\":2}"
                           << QStringList{"shop.get", "stats.shop", "shop.get"} << QList<int>{200, 200, 200}
                           << QList<qint64>{10099, 10099, 10000} << QByteArray();
    // data_false makes shop.reassign answer success with data false; after the loop, the order is
    // checked to still be waiting for a re-send.
    QTest::newRow("data false") << "{\"method\":\"shop.reassign\",\"data_false\":true}"
                                << QStringList{"shop.reassign"} << QList<int>{200} << QList<qint64>{10000}
                                << QByteArray("{\"errcode\":10000,\"message\":\"\",\"data\":false}");
}

void TestSandboxSim::failNext()
{
    QFETCH(QString, control);
    QFETCH(QStringList, methods);
    QFETCH(QList<int>, statuses);
    QFETCH(QList<qint64>, errcodes);
    QFETCH(QByteArray, body);

    // A waiting order that may still be re-sent.
    QString waiting;
    // Scans the status-10 orders for one marked is_retry 1, keeping the last such order found. The
    // QVERIFY below stops the row if the demo data has none.
    const JsonValue list =
        m_shop->callAs(QStringLiteral("order.get_list"), params("{\"order_status\":\"10\"}")).data()["list"];
    for (const JsonValue &order : list.toArray()) {
        if (order["is_retry"].intReading() == 1)
            waiting = order["order_id"].text();
    }
    QVERIFY(!waiting.isEmpty());
    // The control text comes from the row and goes to /sim/fail as a parsed object.
    m_shop->sim(QStringLiteral("fail"), params(control));
    for (int i = 0; i < methods.size(); ++i) {
        // order.get without an order id is refused by the service itself (10006) once no fault is left.
        const JsonObject args = methods.at(i) == QLatin1String("shop.reassign")
                                    ? JsonObject{{QStringLiteral("order_id"), waiting}}
                                    : JsonObject{};
        // Only shop.reassign is given the waiting order's id; every other method is called with no
        // arguments.
        const ServiceReply reply = m_shop->callAs(methods.at(i), args);
        QCOMPARE(reply.status, statuses.at(i));
        if (errcodes.at(i) != 0)
            QCOMPARE(reply.errcode(), errcodes.at(i));
        // Only the first answer is compared byte for byte. A null body (QByteArray()) means the
        // row sets no body, while an empty one means the body must be empty.
        if (i == 0 && !body.isNull())
            QCOMPARE(reply.body, body);
    }
    // A scripted "false" re-send changes nothing.
    if (methods.contains(QStringLiteral("shop.reassign"))) {
        // After a scripted false answer, the order's is_retry must still be 1, so the script
        // changed the reply and not the order.
        const JsonValue order =
            m_shop->callAs(QStringLiteral("order.get"), {{QStringLiteral("order_id"), waiting}}).data();
        QCOMPARE(order["is_retry"].intReading(), qint64(1));
    }
}

// Delays stats.shop by 1000 ms and starts courier.get_list after it. The later request must finish
// first, which the order counters record.
void TestSandboxSim::delayedAnswerComesAfterLaterOne()
{
    m_shop->sim(QStringLiteral("delay"), params("{\"method\":\"stats.shop\",\"delay_ms\":1000}"));
    const auto slow = m_shop->startAs(QStringLiteral("stats.shop"));
    const auto quick = m_shop->startAs(QStringLiteral("courier.get_list"));
    const ServiceReply quickReply = m_shop->wait(quick);
    QCOMPARE(quickReply.errcode(), qint64(10000));
    // This holds only as long as the courier list answers in under the 1000 ms delay.
    QVERIFY(!slow->done);
    const ServiceReply slowReply = m_shop->wait(slow);
    QCOMPARE(slowReply.errcode(), qint64(10000));
    // A delayed answer is a full, real answer and not a fault.
    QVERIFY(!slowReply.data()["total_order_number"].text().isEmpty());
    QVERIFY(quick->order < slow->order);
}

void TestSandboxSim::heldAnswersReleasedInChosenOrder()
{
    // The next two order.get_list answers stay in the server until /sim/release frees them; other
    // methods still answer meanwhile.
    m_shop->sim(QStringLiteral("hold"), params("{\"method\":\"order.get_list\",\"count\":2}"));
    // One after the other, so that the held list's order is theirs: two requests under way at once
    // may reach the service in either order.
    JsonValue held;
    // Polls /sim/state until the held list has exactly count entries, leaving the last list read
    // in held for the release by id below.
    const auto heldCount = [&](qsizetype count) {
        return waitUntil([&] {
            held = m_shop->state().value(QStringLiteral("held"));
            return held.toArray().size() == count;
        });
    };
    // The request is started and its hold confirmed before the second one starts, so entry 0 is
    // page 1 and entry 1 is page 3.
    const auto first = m_shop->startAs(QStringLiteral("order.get_list"),
                                       params("{\"order_status\":\"10,20,30\",\"page_no\":\"1\"}"));
    QVERIFY(heldCount(1));
    const auto second = m_shop->startAs(QStringLiteral("order.get_list"),
                                        params("{\"order_status\":\"10,20,30\",\"page_no\":\"3\"}"));
    QVERIFY(heldCount(2));
    // Other methods answer meanwhile.
    QCOMPARE(m_shop->callAs(QStringLiteral("shop.get")).errcode(), qint64(10000));
    QVERIFY(!first->done && !second->done);

    // Frees entry 1, the page-3 request, by its id. The control answer reports one entry released,
    // and page 1 stays held.
    QCOMPARE(m_shop->sim(QStringLiteral("release"), {{QStringLiteral("id"), held.at(1)["id"]}})
                 .value(QStringLiteral("released"))
                 .intReading(),
             qint64(1));
    const ServiceReply secondReply = m_shop->wait(second);
    QVERIFY(!first->done);
    // Release by method frees every held answer left for order.get_list.
    m_shop->sim(QStringLiteral("release"), params("{\"method\":\"order.get_list\"}"));
    const ServiceReply firstReply = m_shop->wait(first);
    // The order counters show the page-3 reply came before the page-1 reply, matching the release
    // order.
    QVERIFY(second->order < first->order);
    // Page 1 holds 10 rows and page 3 holds 5, so with pages of 10 the demo data has 25 orders in
    // statuses 10, 20 and 30.
    QCOMPARE(firstReply.data()["list"].toArray().size(), 10);
    QCOMPARE(secondReply.data()["list"].toArray().size(), 5);
    // Only two were held.
    QCOMPARE(m_shop->callAs(QStringLiteral("order.get_list"), params("{\"order_status\":\"40\"}")).errcode(),
             qint64(10000));
}

// A held answer whose client aborted must not linger: after the release, the server holds nothing
// and shop.get answers normally.
void TestSandboxSim::heldAnswerWhoseClientGaveUp()
{
    m_shop->sim(QStringLiteral("hold"), params("{\"method\":\"shop.get\"}"));
    const auto gaveUp = m_shop->startAs(QStringLiteral("shop.get"));
    QVERIFY(waitUntil([&] { return m_server->heldCount() == 1; }));
    gaveUp->reply->abort();
    // Gives the event loop one pass, so the abort can act on the connection before the release
    // call.
    QCoreApplication::processEvents();
    m_shop->sim(QStringLiteral("release"));
    QCOMPARE(m_server->heldCount(), 0);
    QCOMPARE(m_shop->callAs(QStringLiteral("shop.get")).errcode(), qint64(10000));
}

// Uses its own server because the test destroys it while an answer is held; the shared server must
// outlive this test.
void TestSandboxSim::stoppingWithHeldAnswer()
{
    auto server = std::make_unique<SandboxServer>(testOptions());
    QVERIFY(server->start(0) != 0);
    SandboxClient client(server->port());
    // A hold with no method holds the next answer of any method.
    client.sim(QStringLiteral("hold"));
    // Posts a signed shop.get_type body straight to /rest, without a sign-in, on this fresh
    // server.
    const auto pending =
        client.start(QStringLiteral("/rest"), SandboxClient::signedBody(QStringLiteral("shop.get_type"), {}));
    QVERIFY(waitUntil([&] { return server->heldCount() == 1; }));
    server.reset();
    // The waiting client gets an answer (a failure) instead of hanging.
    QVERIFY(waitUntil([&] { return pending->done; }));
    // The answer is any status but 200; a connection dropped without an HTTP answer also passes
    // this check.
    QVERIFY(pending->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200);
}

void TestSandboxSim::expireSessionsOfOneShop()
{
    // A second client signed in as the second demo shop, to show that expiring one shop's sessions
    // spares the other's.
    SandboxClient other(m_server->port());
    QVERIFY(other.signIn(SandboxService::SecondDemoPhone));
    // The control answer counts one expired session. 1001 is the demo shop's id here, as the 20026
    // on m_shop's next call shows.
    QCOMPARE(m_shop->sim(QStringLiteral("expire_session"), params("{\"shop_id\":\"1001\"}"))
                 .value(QStringLiteral("expired"))
                 .intReading(),
             qint64(1));
    QCOMPARE(m_shop->callAs(QStringLiteral("shop.get")).errcode(), qint64(20026));
    QCOMPARE(other.callAs(QStringLiteral("shop.get")).errcode(), qint64(10000));
}

void TestSandboxSim::advanceOrder()
{
    // Starts from a status-10 order. Each advance moves it one state, 20 then 30 then 40, and
    // fills one more timestamp.
    const QString id = firstOrderInState(*m_shop, QStringLiteral("10"));
    auto order = [&] {
        return m_shop->callAs(QStringLiteral("order.get"), {{QStringLiteral("order_id"), id}}).data();
    };
    // These are the service's field names as they are spelled, comfirm_time included.
    const QStringList times = {"comfirm_time", "delivery_time", "arrive_time"};
    const QStringList states = {"20", "30", "40"};
    for (int step = 0; step < 3; ++step) {
        const JsonObject answer =
            m_shop->sim(QStringLiteral("advance_order"), {{QStringLiteral("order_id"), id}});
        QCOMPARE(answer.value(QStringLiteral("order_status")).toString(), states.at(step));
        const JsonValue o = order();
        QCOMPARE(o["order_status"].toString(), states.at(step));
        // The advance also assigns a courier, so from the first step on courier_id is never "0".
        QVERIFY(o["courier_id"].toString() != QLatin1String("0"));
        // At step s, times 0 through s are set and the rest still read 无. For example, at step 1
        // (status 30) comfirm_time and delivery_time are set and arrive_time is 无.
        for (int t = 0; t < 3; ++t)
            QVERIFY2((o[times.at(t)].toString() != QStringLiteral("无")) == (t <= step),
                     qPrintable(QStringLiteral("step %1: %2 is %3")
                                    .arg(step)
                                    .arg(times.at(t), o[times.at(t)].toString())));
    }
    // A fourth advance past 40 is refused with 400; post is used here so the HTTP status can be
    // read.
    QCOMPARE(m_shop
                 ->post(QStringLiteral("/sim/advance_order"),
                        QStringLiteral("{\"order_id\":\"%1\"}").arg(id).toUtf8())
                 .status,
             400);
    // Straight to cancelled.
    const QString other = firstOrderInState(*m_shop, QStringLiteral("20"));
    // An explicit order_status of 99 moves a status-20 order straight to the state whose title is
    // 已取消.
    m_shop->sim(QStringLiteral("advance_order"), {{QStringLiteral("order_id"), other},
                                                  {QStringLiteral("order_status"), QStringLiteral("99")}});
    QCOMPARE(m_shop->callAs(QStringLiteral("order.get"), {{QStringLiteral("order_id"), other}})
                 .data()["order_status_title"]
                 .toString(),
             QStringLiteral("已取消"));
}

void TestSandboxSim::delayedSettlement()
{
    // Creates a top-up of 50 through payment_id 2, whose pay_sn names it in the sim and in
    // pay.get.
    const QString paySn =
        m_shop->callAs(QStringLiteral("pay.add"), params("{\"total_fee\":\"50\",\"payment_id\":\"2\"}"))
            .data()["pay_sn"]
            .toString();
    // The sim settles the payment as paid after 300 ms, not at once.
    m_shop->sim(QStringLiteral("pay"), {{QStringLiteral("pay_sn"), paySn},
                                        {QStringLiteral("outcome"), QStringLiteral("paid")},
                                        {QStringLiteral("delay_ms"), JsonValue(300)}});
    auto finished = [&] {
        return m_shop->callAs(QStringLiteral("pay.get"), {{QStringLiteral("pay_sn"), paySn}})
            .data()["is_finish"]
            .toString();
    };
    // Read right after the script, inside the 300 ms window, so the payment still reads
    // unfinished.
    QCOMPARE(finished(), QStringLiteral("0"));
    QVERIFY(waitUntil([&] { return finished() == QLatin1String("1"); }));
}

void TestSandboxSim::stateAndReset()
{
    // The feedback goes into the advice list that /sim/state shows.
    m_shop->callAs(QStringLiteral("advice.add"),
                   {{QStringLiteral("advice_content"), QStringLiteral("好用")}});
    // An explicit stale session makes this call fail with 20026, which the call log then records
    // as its last entry.
    m_shop->callAs(QStringLiteral("shop.get"), {{QStringLiteral("shop_session"), QStringLiteral("stale")}});
    JsonObject state = m_shop->state();
    QCOMPARE(state.value(QStringLiteral("advice")).toArray().size(), 1);
    const JsonValue calls = state.value(QStringLiteral("calls"));
    const JsonValue last = calls.at(calls.toArray().size() - 1);
    QCOMPARE(last["method"].toString(), QStringLiteral("shop.get"));
    QCOMPARE(last["errcode"].intReading(), qint64(20026));
    // No session token is shown.
    QVERIFY(!m_shop->get(QStringLiteral("/sim/state"))
                 .body.contains(m_shop->ids().value(QStringLiteral("shop_session")).toString().toUtf8()));

    // A fault scripted just before the reset. If it survived the reset, the sign-in at the end
    // would get 10099 and fail.
    m_shop->sim(QStringLiteral("fail"), params("{\"errcode\":10099}"));
    m_shop->sim(QStringLiteral("reset"));
    state = m_shop->state();
    QCOMPARE(state.value(QStringLiteral("advice")).toArray().size(), 0);
    // A reset drops every session, so the demo shop's client has to sign in again afterwards.
    QCOMPARE(state.value(QStringLiteral("sessions")).toArray().size(), 0);
    // The scripted fault went with the reset; the demo shop is back.
    QVERIFY(m_shop->signIn(SandboxService::DemoPhone));
}

void TestSandboxSim::badControlCalls()
{
    // An empty fault, a body that is not JSON, a payment settled with a pay_sn no test created
    // here, and an order id outside the demo data all get 400. A GET on a control path gets 405.
    QCOMPARE(m_shop->post(QStringLiteral("/sim/fail"), "{}").status, 400);
    QCOMPARE(m_shop->post(QStringLiteral("/sim/fail"), "not json").status, 400);
    QCOMPARE(m_shop->post(QStringLiteral("/sim/pay"), "{\"pay_sn\":\"1\",\"outcome\":\"paid\"}").status, 400);
    QCOMPARE(m_shop->post(QStringLiteral("/sim/advance_order"), "{\"order_id\":\"999999\"}").status, 400);
    QCOMPARE(m_shop->get(QStringLiteral("/sim/fail")).status, 405);
    // None of them scripted anything.
    QCOMPARE(m_shop->callAs(QStringLiteral("shop.get")).errcode(), qint64(10000));
}

// QTEST_MAIN supplies the application object and runs every private slot in order.
QTEST_MAIN(TestSandboxSim)
#include "tst_sandboxsim.moc"
