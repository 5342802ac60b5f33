// Requests per second of the sandbox service for "order.get_list" (first page of the pending tab),
// from one client on loopback, one request after the other. Prints figures; not a test.
//
//   bench_sandbox [N]   (N requests, default 2000)

#include "config.h"
#include "qvjsonutility.h"
#include "sandboxserver.h"
#include "signutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray post(QNetworkAccessManager &nam, const QUrl &url, const QByteArray &body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = nam.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    return answer;
}

JsonObject dataOf(const QByteArray &answer)
{
    const std::optional<JsonValue> v = QvJsonUtility::jsonValueFromUtf8(answer);
    return v ? (*v)["data"].toObject() : JsonObject();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int count = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 2000;

    Config::setCurrent(Config::defaults());
    SandboxOptions options;
    options.config = Config::defaults();
    options.hashOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
    options.hashMemLimit = crypto_pwhash_MEMLIMIT_MIN;
    options.log = [](const QString &) {};
    SandboxServer server(options);
    if (server.start(0) == 0) {
        std::fprintf(stderr, "bench_sandbox: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    QNetworkAccessManager nam;
    const QUrl url = server.endpoint();

    const JsonObject login =
        dataOf(post(nam, url,
                    SignUtil::sign(QStringLiteral("shop.login"),
                                   {{QStringLiteral("shop_phone"), SandboxService::DemoPhone},
                                    {QStringLiteral("password"), options.demoPassword}})
                        .value()
                        .toUtf8()));
    const JsonObject params = {{QStringLiteral("shop_id"), login.value(QStringLiteral("shop_id"))},
                               {QStringLiteral("shop_session"), login.value(QStringLiteral("shop_session"))},
                               {QStringLiteral("order_status"), QStringLiteral("10,20,30")},
                               {QStringLiteral("page_size"), QStringLiteral("10")},
                               {QStringLiteral("page_no"), QStringLiteral("1")},
                               {QStringLiteral("order_by"), QStringLiteral("1")}};

    std::vector<qint64> latencies;
    latencies.reserve(size_t(count));
    int failures = 0;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < count; ++i) {
        QElapsedTimer one;
        one.start();
        // Signed per request, as the client does.
        const QByteArray body = SignUtil::sign(QStringLiteral("order.get_list"), params).value().toUtf8();
        const JsonObject data = dataOf(post(nam, url, body));
        if (data.value(QStringLiteral("list")).toArray().size() != 10)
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
