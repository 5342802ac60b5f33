// The peak heap while a 16 MiB answer (the answer cap) becomes a value, per answer byte, for answers
// of one shape each (arrays of one element repeated, and one object of 1.4 million distinct keys):
// the client's reader on the answer's bytes (jsonValueFromUtf8, which checks the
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
    QByteArray answer;
    double goal; // the most heap per answer byte
};

QByteArray repeated(const QByteArray &element)
{
    return repeatedAnswer(element, 16 * 1024 * 1024);
}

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
        {"[0,0,...]", repeated("0"), 10},
        {"1e1000", repeated("1e1000"), 10},
        {"small objects", repeated(R"({"id":12,"name":"x"})"), 10},
        {"long strings", repeated("\"" + QByteArray(200, 'a') + "\""), 10},
        {"deep nesting", repeated(QByteArray(500, '[') + '0' + QByteArray(500, ']')), 13},
        {"1.4 M keys", distinctKeysAnswer(16 * 1024 * 1024), 10},
    };

    std::printf("peak heap per answer byte while reading a 16 MiB answer, %d rounds (min / median / max)\n",
                rounds);
    std::printf("  %-14s %-22s %-22s %s\n", "shape", "client", "QJsonDocument", "goal");
    for (const Shape &shape : shapes) {
        const QByteArray &answer = shape.answer;
        const double bytes = double(answer.size());
        QList<double> ours, qt;
        bool qtReads = true;
        for (int round = 0; round < rounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                if ((side + round) % 2 == 0) {
                    HeapPeak heap;
                    const std::optional<JsonValue> value = QvJsonUtility::jsonValueFromUtf8(answer);
                    if (!value || (value->toArray().isEmpty() && value->toObject().isEmpty())) {
                        std::fprintf(stderr, "%s: the answer did not read\n", shape.name);
                        return 1;
                    }
                    ours.append(double(heap.peakBytes()) / bytes);
                } else {
                    HeapPeak heap;
                    const QJsonDocument document = QJsonDocument::fromJson(answer);
                    qtReads = !document.isNull();
                    qt.append(double(heap.peakBytes()) / bytes);
                }
            }
        }
        const QByteArray qtFigures = qtReads ? QByteArray::number(at(qt, 0), 'f', 1) + " / " +
                                                   QByteArray::number(at(qt, 0.5), 'f', 1) + " / " +
                                                   QByteArray::number(at(qt, 1), 'f', 1)
                                             : QByteArray("refuses it");
        std::printf("  %-14s %5.1f / %5.1f / %5.1f    %-22s <= %.0f\n", shape.name, at(ours, 0), at(ours, 0.5),
                    at(ours, 1), qtFigures.constData(), shape.goal);
    }
    return 0;
}
