// Requests per second of the sandbox service for "order.get_list" (first page of the pending tab),
// from one client on loopback, one request after the other. Prints figures; not a test.
//
//   bench_sandbox [N]   (N requests, default 2000)

#include "demoshop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int count = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 2000;

    Config::setCurrent(Config::defaults());
    const SandboxOptions options = demoshop::sandboxOptions();
    SandboxServer server(options);
    if (server.start(0) == 0) {
        std::fprintf(stderr, "bench_sandbox: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    QNetworkAccessManager nam;
    const QUrl url = server.endpoint();
    const std::optional<JsonObject> params = demoshop::pendingOrdersPage(nam, server, options);
    if (!params) {
        std::fprintf(stderr, "bench_sandbox: the demo shop could not sign in\n");
        return 1;
    }

    std::vector<qint64> latencies;
    latencies.reserve(size_t(count));
    int failures = 0;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < count; ++i) {
        QElapsedTimer one;
        one.start();
        // Signed per request, as the client does.
        const QByteArray body = SignUtil::sign(QStringLiteral("order.get_list"), *params).value().toUtf8();
        const auto answer = QvJsonUtility::jsonValueFromUtf8(demoshop::post(nam, url, body));
        if (!answer || (*answer)["data"]["list"].toArray().size() != 10)
            ++failures;
        latencies.push_back(one.nsecsElapsed());
    }
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return double(latencies[size_t(p * double(latencies.size() - 1))]) / 1e6;
    };

    std::printf("sandbox order.get_list, one client, sequential, loopback\n");
    std::printf("  requests:        %d (%d failed)\n", count, failures);
    std::printf("  total time:      %.3f s\n", seconds);
    std::printf("  requests/second: %.1f\n", double(count) / seconds);
    std::printf("  latency ms:      median %.3f, p90 %.3f, p99 %.3f, max %.3f\n", percentile(0.5),
                percentile(0.9), percentile(0.99), percentile(1.0));
    return failures == 0 ? 0 : 1;
}
