// The fixture server itself, driven by a bare QNetworkAccessManager: what every request-class test
// relies on (routing, recording, each kind of misbehaviour) must hold before those tests mean anything.

#include "fixtureserver.h"
#include "qvjsonutility.h"
#include "waituntil.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace {

struct Outcome
{
    bool done = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QUrl finalUrl;
};

QByteArray signedBody(const QString &method, const QString &paramsText)
{
    JsonObject body;
    body.insert(QStringLiteral("method"), JsonValue(method));
    body.insert(QStringLiteral("params"), JsonValue(paramsText));
    return QvJsonUtility::jsonValueFromObject(JsonValue(body)).value().toUtf8();
}

} // namespace

class TestFixtureServer : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_nam;

    std::shared_ptr<Outcome> post(const QUrl &url, const QByteArray &body, int timeoutMs = 0)
    {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        if (timeoutMs > 0)
            request.setTransferTimeout(timeoutMs);
        QNetworkReply *reply = m_nam.post(request, body);
        auto outcome = std::make_shared<Outcome>();
        connect(reply, &QNetworkReply::finished, this, [reply, outcome] {
            outcome->done = true;
            outcome->error = reply->error();
            outcome->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            outcome->body = reply->isOpen() ? reply->readAll() : QByteArray();
            outcome->finalUrl = reply->url();
            reply->deleteLater();
        });
        return outcome;
    }

private slots:
    void initTestCase() { m_nam.setAutoDeleteReplies(false); }

    void recordsAndDecodesTheSignedBody()
    {
        FixtureServer server;
        QVERIFY(server.isListening());
        QCOMPARE(server.url().host(), QStringLiteral("127.0.0.1"));
        const QByteArray body =
            signedBody("shop.get", "{\"a\":\"1\",\"b\":1,\"c\":true,\"d\":\"\\\"q\\\"\"}");
        auto outcome = post(server.url(), body);
        QVERIFY(waitUntil([&] { return outcome->done; }));

        QCOMPARE(outcome->status, 200);
        QCOMPARE(outcome->body, FixtureServer::envelope(JsonValue(nullptr)));
        QCOMPARE(server.receivedCount(), 1);
        const auto &got = server.lastReceived();
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.path, QByteArray("/rest"));
        QCOMPARE(got.body, body);
        QCOMPARE(got.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(got.serviceMethod, QStringLiteral("shop.get"));
        QVERIFY(got.paramsIsObject);
        QCOMPARE(got.params.value("a"), JsonValue("1"));
        QCOMPARE(got.params.value("b"), JsonValue(1));
        QCOMPARE(got.params.value("c"), JsonValue(true));
        QCOMPARE(got.params.value("d").toString(), QStringLiteral("\"q\""));
    }

    void envelopeHasNoSuccessMember()
    {
        QCOMPARE(FixtureServer::envelope(JsonValue(JsonObject{{"x", JsonValue(1)}})),
                 QByteArray("{\"errcode\":10000,\"message\":\"\",\"data\":{\"x\":1}}"));
        QCOMPARE(FixtureServer::envelope(JsonValue(), 20026, QStringLiteral("过期")),
                 QByteArray("{\"errcode\":20026,\"message\":\"过期\"}"));
    }

    // Per-method queue, then handler, then the general queue, then the default.
    void routesByServiceMethod()
    {
        FixtureServer server;
        server.setDefaultReply(FixtureServer::Reply(503));
        server.enqueue(FixtureServer::Reply(201));
        server.enqueue(QStringLiteral("a"), FixtureServer::Reply(202));
        server.onMethod(QStringLiteral("a"), [](const FixtureServer::ReceivedRequest &r) {
            return FixtureServer::Reply(203, r.paramsText.toUtf8());
        });

        QList<std::shared_ptr<Outcome>> outcomes;
        for (const char *method : {"a", "a", "b", "b"}) {
            outcomes.append(post(server.url(), signedBody(method, "{}")));
            QVERIFY(waitUntil([&] { return outcomes.last()->done; }));
        }
        QCOMPARE(outcomes[0]->status, 202);
        QCOMPARE(outcomes[1]->status, 203);
        QCOMPARE(outcomes[1]->body, QByteArray("{}"));
        QCOMPARE(outcomes[2]->status, 201);
        QCOMPARE(outcomes[3]->status, 503);
        QCOMPARE(server.queuedCount(), 0);
    }

    void dropsTheConnection_data()
    {
        QTest::addColumn<int>("drop");
        QTest::newRow("before head") << int(FixtureServer::Reply::BeforeHead);
        QTest::newRow("mid body") << int(FixtureServer::Reply::MidBody);
    }
    void dropsTheConnection()
    {
        QFETCH(int, drop);
        FixtureServer server;
        // One scripted drop fails the request even where the client re-sends it by itself after a
        // drop before the head (a plain Qt POST of a byte array does); the next request gets the
        // next answer.
        server.enqueue(FixtureServer::Reply(200, "0123456789").dropped(FixtureServer::Reply::Drop(drop)));
        auto outcome = post(server.url(), signedBody("m", "{}"));
        QVERIFY(waitUntil([&] { return outcome->done; }));
        QVERIFY(outcome->error != QNetworkReply::NoError);
        QVERIFY(int(outcome->error) < 200);
        QVERIFY(outcome->body.size() < 10);
        for (const auto &request : server.received().mid(1))
            QVERIFY(request.resentAfterDrop);

        auto next = post(server.url(), signedBody("m", "{}"));
        QVERIFY(waitUntil([&] { return next->done; }));
        QCOMPARE(next->error, QNetworkReply::NoError);
        QVERIFY(!server.lastReceived().resentAfterDrop);
    }

    void followsARedirect_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("expectedMethod");
        QTest::newRow("307 keeps POST") << 200 << QByteArray("POST");
        QTest::newRow("302 becomes GET") << 302 << QByteArray("GET");
    }
    void followsARedirect()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, expectedMethod);
        FixtureServer server;
        server.enqueue(FixtureServer::Reply(status).redirectedTo("/moved"));
        server.enqueue(FixtureServer::Reply(200, "there"));
        auto outcome = post(server.url(), signedBody("m", "{}"));
        QVERIFY(waitUntil([&] { return outcome->done; }));
        QCOMPARE(outcome->status, 200);
        QCOMPARE(outcome->body, QByteArray("there"));
        QCOMPARE(server.receivedCount(), 2);
        QCOMPARE(server.received()[1].path, QByteArray("/moved"));
        QCOMPARE(server.received()[1].method, expectedMethod);
    }

    void heldAnswersCanBeReordered()
    {
        FixtureServer server;
        server.enqueue(FixtureServer::Reply(200, "first").held());
        server.enqueue(FixtureServer::Reply(200, "second").held());
        auto first = post(server.url(), signedBody("m", "{}"));
        auto second = post(server.url(), signedBody("m", "{}"));
        QVERIFY(waitUntil([&] { return server.heldCount() == 2; }));
        QVERIFY(!first->done && !second->done);

        server.releaseHeld(1);
        QVERIFY(waitUntil([&] { return second->done; }));
        QVERIFY(!first->done);
        QCOMPARE(second->body, QByteArray("second"));
        server.releaseHeld();
        QVERIFY(waitUntil([&] { return first->done; }));
        QCOMPARE(first->body, QByteArray("first"));
    }

    // A client that gave up on a held answer leaves the server sound; the connection's next request
    // is still answered.
    void survivesAClientThatGaveUp()
    {
        FixtureServer server;
        server.enqueue(FixtureServer::Reply(200, "late").held());
        auto gaveUp = post(server.url(), signedBody("m", "{}"), 200);
        QVERIFY(waitUntil([&] { return gaveUp->done; }));
        QCOMPARE(gaveUp->error, QNetworkReply::OperationCanceledError);
        server.releaseHeld();
        auto next = post(server.url(), signedBody("m", "{}"));
        QVERIFY(waitUntil([&] { return next->done; }));
        QCOMPARE(next->status, 200);
    }
};

QTEST_GUILESS_MAIN(TestFixtureServer)
#include "tst_fixtureserver.moc"
