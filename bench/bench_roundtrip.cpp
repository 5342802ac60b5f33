// One "order.get_list" request: the client's own way beside a bare Qt POST, both to the same server
// in another process.
//
// Client: what the order list does for one page. It signs the parameters for "order.get_list"
// (makeOperation<OrderListOperation>), QvOperation posts them and tests the envelope, the orders are
// read into OrderList records, and the delegate gets them; the logging is the client's default.
// Yardstick: a bare QNetworkAccessManager POST of a signed body of the same size, its answer read whole.
//
// The far end is answer_server, a separate static server that answers every request with the same
// answer: page one of the sandbox demo shop's pending orders (ten orders), taken once at start from
// an in-process sandbox. Rounds alternate the two sides (and which goes first); each figure is the
// mean time per request of one round, given as min / median / max over the rounds: the wall time,
// and the CPU time of this process (all its threads, not the server's), the client's own cost beside
// the yardstick's. On a machine busy with other work both figures scatter widely; compare mins too.
//
// Usage: bench_roundtrip [requests per round]   (default 300; 15 rounds)

#include "demoshop.h"
#include "operations.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int Rounds = 15;
constexpr int OrdersPerPage = 10;

struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

// Wall and CPU time of one round, in microseconds per request.
struct Round
{
    double wallUs = 0;
    double cpuUs = 0;
};

// Measures wall and process CPU time from its making.
class Stopwatch
{
public:
    Stopwatch()
    {
        m_wall.start();
        m_cpuNs = cpuNs();
    }
    Round perRequest(int n) const
    {
        return {double(m_wall.nsecsElapsed()) / 1000.0 / n, double(cpuNs() - m_cpuNs) / 1000.0 / n};
    }

private:
    static qint64 cpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }
    QElapsedTimer m_wall;
    qint64 m_cpuNs = 0;
};

Spread spread(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.first(), median, values.last()};
}

// Takes page one of the sandbox demo shop's pending orders: the answer the static server gives, and
// the parameters the client sends for it.
bool answerFromSandbox(QByteArray *answer, JsonObject *params)
{
    const SandboxOptions options = demoshop::sandboxOptions();
    SandboxServer sandbox(options);
    if (sandbox.start(0) == 0) {
        std::fprintf(stderr, "bench_roundtrip: %s\n", qPrintable(sandbox.errorText()));
        return false;
    }
    QNetworkAccessManager nam;
    const std::optional<JsonObject> page = demoshop::pendingOrdersPage(nam, sandbox, options);
    if (!page)
        return false;
    *params = *page;
    *answer = demoshop::post(nam, sandbox.endpoint(),
                             SignUtil::sign(QStringLiteral("order.get_list"), *params).value().toUtf8());
    const auto orders = QvJsonUtility::jsonValueFromUtf8(*answer);
    return orders && (*orders)["data"]["list"].toArray().size() == OrdersPerPage;
}

// Receives the page and ends the wait.
class PageDelegate : public QObject, public QvOperationDelegate
{
public:
    QEventLoop loop;
    int failures = 0;

    void opSuccess(const QVariant &list, qint64 total, qint64 pages) override
    {
        Q_UNUSED(total)
        Q_UNUSED(pages)
        if (qvariant_cast<QList<OrderList>>(list).size() != OrdersPerPage)
            ++failures;
        loop.quit();
    }
    void opFail(const std::optional<QString> &) override
    {
        ++failures;
        loop.quit();
    }
    void opFailForErrorCode(qint64) override
    {
        ++failures;
        loop.quit();
    }
};

// Time per request over n requests made the client's way.
Round timeClient(const JsonObject &params, int n, int &failures)
{
    PageDelegate delegate;
    const Stopwatch stopwatch;
    for (int i = 0; i < n; ++i) {
        auto op = makeOperation<OrderListOperation>(&delegate, params);
        op->executeOp();
        delegate.loop.exec();
    }
    const Round round = stopwatch.perRequest(n);
    failures += delegate.failures;
    return round;
}

// Time per request over n bare POSTs.
Round timeBare(QNetworkAccessManager &nam, const QUrl &url, const QByteArray &body, qsizetype answerSize,
               int n, int &failures)
{
    QEventLoop loop;
    const Stopwatch stopwatch;
    for (int i = 0; i < n; ++i) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        QNetworkReply *reply = nam.post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&loop, &failures, reply, answerSize] {
            if (reply->error() != QNetworkReply::NoError || reply->readAll().size() != answerSize)
                ++failures;
            reply->deleteLater();
            loop.quit();
        });
        loop.exec();
    }
    return stopwatch.perRequest(n);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int perRound = argc > 1 ? std::max(10, atoi(argv[1])) : 300;
    Config::setCurrent(Config::defaults());

    QByteArray answer;
    JsonObject params;
    if (!answerFromSandbox(&answer, &params)) {
        std::fprintf(stderr, "bench_roundtrip: no page of %d orders from the sandbox\n", OrdersPerPage);
        return 1;
    }
    QTemporaryFile answerFile;
    if (!answerFile.open() || answerFile.write(answer) != answer.size() || !answerFile.flush())
        return 1;

    QProcess server;
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/answer_server"),
                 {answerFile.fileName()});
    if (!server.waitForReadyRead(5000)) {
        std::fprintf(stderr, "bench_roundtrip: answer_server did not start\n");
        return 1;
    }
    const QByteArray line = server.readLine().trimmed();
    const quint16 port = line.mid(line.lastIndexOf(':') + 1).toUShort();
    if (!line.startsWith("listening on") || port == 0)
        return 1;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(QStringLiteral("/rest"));
    Config config = Config::current();
    config.endpoint = url;
    Config::setCurrent(config);

    // The yardstick posts a body signed for the same request (one signature, as the time stamp only
    // changes its text, not its size).
    const QByteArray body = SignUtil::sign(QStringLiteral("order.get_list"), params).value().toUtf8();
    QNetworkAccessManager bare;
    bare.setAutoDeleteReplies(false);

    int failures = 0;
    // Warm-up: connections, the network threads, first allocations.
    timeClient(params, 50, failures);
    timeBare(bare, url, body, answer.size(), 50, failures);

    QList<Round> client;
    QList<Round> plain;
    for (int round = 0; round < Rounds; ++round) {
        if (round % 2) {
            client.append(timeClient(params, perRound, failures));
            plain.append(timeBare(bare, url, body, answer.size(), perRound, failures));
        } else {
            plain.append(timeBare(bare, url, body, answer.size(), perRound, failures));
            client.append(timeClient(params, perRound, failures));
        }
    }
    server.closeWriteChannel(); // answer_server ends when its input closes
    if (!server.waitForFinished(3000))
        server.kill();
    if (failures > 0) {
        std::fprintf(stderr, "bench_roundtrip: %d requests failed\n", failures);
        return 1;
    }

    const auto column = [](const QList<Round> &rounds, double Round::*figure) {
        QList<double> values;
        for (const Round &r : rounds)
            values.append(r.*figure);
        return spread(values);
    };
    const auto row = [](const char *label, const Spread &s) {
        std::printf("  %-36s %9.1f  %9.1f  %9.1f\n", label, s.min, s.median, s.max);
    };
    const Spread clientWall = column(client, &Round::wallUs);
    const Spread plainWall = column(plain, &Round::wallUs);
    const Spread clientCpu = column(client, &Round::cpuUs);
    const Spread plainCpu = column(plain, &Round::cpuUs);
    std::printf("one \"order.get_list\" request (%d orders, %d-byte answer, %d-byte body) to answer_server "
                "in another process\n%d rounds of %d requests per side, us per request:\n",
                OrdersPerPage, int(answer.size()), int(body.size()), Rounds, perRound);
    std::printf("  %-36s %9s  %9s  %9s\n", "wall time", "min", "median", "max");
    row("client (sign, QvOperation, records)", clientWall);
    row("bare QNetworkAccessManager POST", plainWall);
    std::printf("  %-36s %9s  %9s  %9s\n", "CPU time of this process", "min", "median", "max");
    row("client (sign, QvOperation, records)", clientCpu);
    row("bare QNetworkAccessManager POST", plainCpu);
    std::printf("  ratio client / bare, CPU time (medians): %.2f\n", clientCpu.median / plainCpu.median);
    std::printf("  ratio client / bare, wall time (medians): %.2f (goal <= 1.2)\n",
                clientWall.median / plainWall.median);
    return 0;
}
