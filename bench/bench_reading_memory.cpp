// The peak heap while a 16 MiB answer (the answer cap) becomes a value, per answer byte, for answers
// of one shape each: the client's reader on the answer's bytes (jsonValueFromUtf8, which checks the
// UTF-8 as it reads) beside QJsonDocument::fromJson on the same bytes. The sides run interleaved; each
// figure is the minimum, median and maximum of the rounds. Prints figures; not a test.
//
// Usage: bench_reading_memory [rounds]   (default 10, at least 10)

#include "heappeak.h"
#include "repeatedanswer.h"
#include "qvjsonutility.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>

namespace {

struct Shape
{
    const char *name;
    QByteArray element;
};

double at(QList<double> values, double quantile)
{
    std::sort(values.begin(), values.end());
    return values[qsizetype(quantile * double(values.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = std::max(10, argc > 1 ? QByteArray(argv[1]).toInt() : 10);
    const Shape shapes[] = {
        {"[0,0,...]", "0"},
        {"1e1000", "1e1000"},
        {"small objects", R"({"id":12,"name":"x"})"},
        {"long strings", "\"" + QByteArray(200, 'a') + "\""},
        {"deep nesting", QByteArray(500, '[') + '0' + QByteArray(500, ']')},
    };

    std::printf("peak heap per answer byte while reading a 16 MiB answer, %d rounds (min / median / max)\n",
                rounds);
    std::printf("  %-14s %-22s %-22s %s\n", "shape", "client", "QJsonDocument", "goal");
    for (const Shape &shape : shapes) {
        const QByteArray answer = repeatedAnswer(shape.element, 16 * 1024 * 1024);
        const double bytes = double(answer.size());
        QList<double> ours, qt;
        bool qtReads = true;
        for (int round = 0; round < rounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                if ((side + round) % 2 == 0) {
                    HeapPeak heap;
                    const std::optional<JsonValue> value = QvJsonUtility::jsonValueFromUtf8(answer);
                    if (!value || value->toArray().isEmpty()) {
                        std::fprintf(stderr, "%s: the answer did not read\n", shape.name);
                        return 1;
                    }
                    ours.append(double(heap.peakBytes()) / bytes);
                } else {
                    HeapPeak heap;
                    const QJsonDocument document = QJsonDocument::fromJson(answer);
                    qtReads = document.isArray();
                    qt.append(double(heap.peakBytes()) / bytes);
                }
            }
        }
        const QByteArray qtFigures = qtReads ? QByteArray::number(at(qt, 0), 'f', 1) + " / " +
                                                   QByteArray::number(at(qt, 0.5), 'f', 1) + " / " +
                                                   QByteArray::number(at(qt, 1), 'f', 1)
                                             : QByteArray("refuses it");
        std::printf("  %-14s %5.1f / %5.1f / %5.1f    %-22s <= 10\n", shape.name, at(ours, 0), at(ours, 0.5),
                    at(ours, 1), qtFigures.constData());
    }
    return 0;
}
