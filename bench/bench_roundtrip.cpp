// The cost of one QvOperation round trip (executeOp to the delegate's callback, a small envelope)
// beside a bare QNetworkAccessManager POST of the same body to the same loopback fixture server.
//
// Usage: bench_roundtrip [iterations]   (default 2000 per side)

#include "fakeappstate.h"
#include "fixtureserver.h"
#include "qvoperation.h"
#include "signutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <cstdio>

namespace {

class QuitDelegate : public QObject, public QvOperationDelegate
{
public:
    QEventLoop *loop = nullptr;
    int successes = 0;
    int failures = 0;
    void opSuccess(const QVariant &) override
    {
        ++successes;
        loop->quit();
    }
    void opFail(const std::optional<QString> &) override
    {
        ++failures;
        loop->quit();
    }
    void opFailForErrorCode(qint64) override
    {
        ++failures;
        loop->quit();
    }
};

// Microseconds per call over n sequential QvOperation round trips.
double timeOperations(const OpInfo &info, int n, int &failures)
{
    QEventLoop loop;
    QuitDelegate delegate;
    delegate.loop = &loop;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        auto op = std::make_shared<QvOperation>(&delegate, info);
        op->executeOp();
        loop.exec();
    }
    const double us = double(timer.nsecsElapsed()) / 1000.0 / n;
    failures += delegate.failures;
    return us;
}

// Microseconds per call over n sequential bare POSTs.
double timeBarePosts(QNetworkAccessManager &nam, const QUrl &url, const QByteArray &body, int n,
                     int &failures)
{
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        QNetworkReply *reply = nam.post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&loop, &failures, reply] {
            const QByteArray answer = reply->readAll();
            if (reply->error() != QNetworkReply::NoError || answer.isEmpty())
                ++failures;
            reply->deleteLater();
            loop.quit();
        });
        loop.exec();
    }
    return double(timer.nsecsElapsed()) / 1000.0 / n;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
    constexpr int Rounds = 5;
    const int perRound = std::max(1, iterations / Rounds);

    // The "====" line goes to the log on every answer; here it would measure the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("shop.service.info=false"));

    FakeAppState appState(true);
    FixtureServer server;
    if (!server.isListening()) {
        std::fprintf(stderr, "the fixture server could not listen\n");
        return 1;
    }
    JsonObject data;
    data.insert(QStringLiteral("shop_id"), JsonValue(qint64(1024)));
    data.insert(QStringLiteral("shop_name"), JsonValue(QStringLiteral("街角小店")));
    server.setDefaultReply(FixtureServer::envelopeReply(JsonValue(data)));

    JsonObject params;
    params.insert(QStringLiteral("shop_id"), JsonValue(QStringLiteral("1024")));
    params.insert(QStringLiteral("shop_session"),
                  JsonValue(QStringLiteral("0123456789abcdef0123456789abcdef")));
    OpInfo info;
    info.url = server.url();
    info.body = SignUtil::sign(QStringLiteral("shop.get"), params);
    if (!info.body) {
        std::fprintf(stderr, "the parameters could not be signed\n");
        return 1;
    }
    const QByteArray body = info.body->toUtf8();

    QNetworkAccessManager bare;
    bare.setAutoDeleteReplies(false);

    int failures = 0;
    // Warm up both sides: connections, the network manager's thread, first allocations.
    timeOperations(info, 50, failures);
    timeBarePosts(bare, info.url, body, 50, failures);

    // Alternate rounds so that drift in the machine's load hits both sides alike.
    QList<double> opTimes;
    QList<double> bareTimes;
    for (int round = 0; round < Rounds; ++round) {
        opTimes.append(timeOperations(info, perRound, failures));
        bareTimes.append(timeBarePosts(bare, info.url, body, perRound, failures));
    }
    if (failures > 0) {
        std::fprintf(stderr, "%d round trips failed\n", failures);
        return 1;
    }

    const double op = median(opTimes);
    const double plain = median(bareTimes);
    std::printf("round trip to the loopback fixture server, %d calls per side (%d rounds, median), "
                "%d-byte body, %d-byte answer\n",
                perRound * Rounds, Rounds, int(body.size()),
                int(FixtureServer::envelope(JsonValue(data)).size()));
    std::printf("  QvOperation (executeOp to opSuccess): %9.1f us/call\n", op);
    std::printf("  bare QNetworkAccessManager POST:      %9.1f us/call\n", plain);
    std::printf("  ratio QvOperation / bare:             %9.2f\n", op / plain);
    return 0;
}
