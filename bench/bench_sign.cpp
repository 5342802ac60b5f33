// The cost of signing a typical request. Prints figures; not a test. (Reading answers: bench_reading.)

#include "config.h"
#include "signutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <cstdio>
#include <functional>

namespace {

// Runs the operation repeatedly for at least minMs (and at least minRuns times) and gives the mean
// time per run in microseconds.
double timePerRunUs(const std::function<void()> &op, qint64 minMs, int minRuns = 3)
{
    op(); // warm-up
    QElapsedTimer timer;
    timer.start();
    int runs = 0;
    while (runs < minRuns || timer.elapsed() < minMs) {
        op();
        ++runs;
    }
    return double(timer.nsecsElapsed()) / 1000.0 / runs;
}

JsonObject typicalListParams()
{
    return JsonObject{{"shop_id", "1024"},
                      {"shop_session", "8c1f0e5a9b7d4c3e2f1a0b9c8d7e6f5a"},
                      {"order_status", "10,20,30"},
                      {"page_size", "10"},
                      {"page_no", "3"},
                      {"order_by", "1"}};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // keep the bench's vendor id out of the real data location
    Config::loadFromArguments(app.arguments());

    // Signing a typical "order.get_list" request.
    const JsonObject params = typicalListParams();
    std::size_t bodyBytes = 0;
    const double signUs =
        timePerRunUs([&] { bodyBytes += SignUtil::sign("order.get_list", params)->size(); }, 1000);
    std::printf("sign order.get_list:                     %9.2f us/op\n", signUs);

    return bodyBytes > 0 ? 0 : 1;
}
