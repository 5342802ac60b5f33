// Reading a 1,000-order "order.get_list" answer: the bytes to the records the order list receives,
// along the client's own path (strict UTF-8 decoding, the JSON reader, the envelope, the order records
// of the page, as QvOperation and OrderListOperation do it), beside QJsonDocument::fromJson on the
// same bytes. Reading alone (bytes to JsonValue) and records alone (JsonValue to records) are shown
// apart. Then a 16 MiB answer that is one object of 1.4 million distinct keys, read by each reader
// (its memory: bench_reading_memory). The sides run interleaved, one run each per round in a
// rotating order; each figure is the minimum, median and maximum of the rounds. Run it with Qt's
// default hash seed; a figure with QT_HASH_SEED=0 is only a second figure. Prints figures; not a
// test.
//
// Usage: bench_reading [rounds]   (default 30, at least 10; the 16 MiB object takes 10)

#include "operations.h"
#include "qvjsonutility.h"
#include "repeatedanswer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <span>

namespace {

// One order as the service lists it: "id" and "name", then the 35 fields of an order, with values of
// the kinds the service sends (texts, exact numbers, nulls, Chinese texts with escapes).
JsonObject order(int i)
{
    const bool cancelled = i % 7 == 0;
    const QString orderId = QString::number(900000000000LL + i);
    const QString serial = QString("MT2026121400%1").arg(i, 4, 10, QChar('0'));
    return JsonObject{
        {"id", orderId},
        {"name", serial},
        {"shop_id", "1024"},
        {"shop_name", "张记小馆（望京店）"},
        {"shop_phone", "13800000001"},
        {"from_name", "张记小馆"},
        {"from_phone", "13800000001"},
        {"from_address", "北京市朝阳区望京街10号院"},
        {"from_latitude", JsonValue::fromNumberText(u"39.996794")},
        {"from_longitude", JsonValue::fromNumberText(u"116.480881")},
        {"order_id", JsonValue::fromNumberText(orderId)},
        {"serial_number", serial},
        {"platform_id", 1 + i % 5},
        {"platform_name", "线下订单"},
        {"order_status", cancelled ? "99" : "30"},
        {"order_status_title", cancelled ? "已取消" : "配送中"},
        {"order_amount", JsonValue::fromNumberText(QString("%1.50").arg(20 + i % 80))},
        {"actual_amount", QString("%1.50").arg(18 + i % 80)},
        {"discount_amount", 0},
        {"is_collect", i % 2 ? "1" : "2"},
        {"reserve_time", ""},
        {"receive_name", "王先生"},
        {"receive_phone", QString("139%1").arg(10000000 + i)},
        {"address", "望京SOHO T1 \"东门\" 3/F 前台"},
        {"create_time", "2026-12-14 11:02:33"},
        {"comfirm_time", "2026-12-14 11:05:00"},
        {"delivery_time", "2026-12-14 11:20:10"},
        {"arrive_time", nullptr},
        {"cancel_time", cancelled ? JsonValue("2026-12-14 12:00:00") : JsonValue(nullptr)},
        {"cancel_type_title", cancelled ? "商家取消" : ""},
        {"confirm_id", 7},
        {"courier_id", QString::number(80 + i % 20)},
        {"courier_name", "李师傅"},
        {"courier_phone", "13700000003"},
        {"remark", i % 3 ? "" : "少辣\n多放葱"},
        {"is_retry", i % 11 == 0 ? 1 : 0},
        {"order_sn", QString("2026121411%1").arg(i, 7, 10, QChar('0'))},
    };
}

QByteArray listAnswer(int orders)
{
    JsonValue::Array list;
    list.reserve(orders);
    for (int i = 0; i < orders; ++i)
        list.append(order(i));
    const JsonObject envelope{{"errcode", 10000},
                              {"message", ""},
                              {"data", JsonObject{{"total", orders * 3}, {"pages", 3}, {"list", list}}}};
    return QvJsonUtility::jsonValueFromObject(envelope).value_or(QString()).toUtf8();
}

// Receives the page as the order list does.
class PageDelegate : public QObject, public QvOperationDelegate
{
public:
    QList<OrderList> orders;
    qint64 total = 0;
    void opSuccess(const QVariant &list, qint64 pageTotal, qint64) override
    {
        orders = qvariant_cast<QList<OrderList>>(list);
        total = pageTotal;
    }
};

// "order.get_list" fed with answer bytes as its transfer would. The answer log is left to the
// one-request bench: here only reading is timed.
class OrderListReading : public OrderListOperation
{
public:
    using OrderListOperation::OrderListOperation;
    void read(const QByteArray &answer) { parseData(answer); }

protected:
    bool logsResponse() const override { return false; }
};

struct Figures
{
    const char *name;
    std::function<qsizetype()> run; // gives a count that is checked, so that nothing is optimised away
    QList<double> ms = {};
};

double at(QList<double> values, double quantile)
{
    std::sort(values.begin(), values.end());
    return values[qsizetype(quantile * double(values.size() - 1) + 0.5)];
}

double median(const QList<double> &values)
{
    return at(values, 0.5);
}

// Runs each side once to check what it gives, then the timed rounds; false when a side gives
// another count than expected.
bool runRounds(std::span<Figures> figures, std::span<const qsizetype> expected, int rounds)
{
    for (std::size_t s = 0; s < figures.size(); ++s) {
        if (figures[s].run() != expected[s]) {
            std::fprintf(stderr, "%s: the answer did not read as expected\n", figures[s].name);
            return false;
        }
    }
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < figures.size(); ++k) {
            Figures &side = figures[(k + std::size_t(round)) % figures.size()];
            timer.start();
            if (side.run() != expected[std::size_t(&side - figures.data())])
                return false;
            side.ms.append(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    for (const Figures &side : figures) {
        std::printf("  %-40s %7.3f / %7.3f / %7.3f\n", side.name, at(side.ms, 0), median(side.ms),
                    at(side.ms, 1));
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = std::max(10, argc > 1 ? QByteArray(argv[1]).toInt() : 30);

    const QByteArray answer = listAnswer(1000);
    const JsonValue read = *QvJsonUtility::jsonValueFromUtf8(answer);
    const JsonValue list = read["data"]["list"];

    PageDelegate delegate;
    std::array figures{
        Figures{"client: bytes to order records",
                [&] {
                    OrderListReading op(&delegate, OpInfo());
                    op.read(answer);
                    return delegate.orders.size();
                }},
        Figures{"QJsonDocument::fromJson",
                [&] { return QJsonDocument::fromJson(answer).object().value("data").toObject().size(); }},
        Figures{"reading alone: bytes to JsonValue",
                [&] { return QvJsonUtility::jsonValueFromUtf8(answer)->toObject().size(); }},
        Figures{"records alone: JsonValue to records",
                [&] { return rowsFromArray<OrderList>(list).value_or(QList<OrderList>()).size(); }},
    };
    const std::array<qsizetype, 4> expected{1000, 3, 3, 1000};

    std::printf("QT_HASH_SEED: %s\n", qEnvironmentVariableIsSet("QT_HASH_SEED")
                                          ? qPrintable(qEnvironmentVariable("QT_HASH_SEED"))
                                          : "not set (Qt's default, seeded at random)");
    std::printf("1,000-order answer: %lld bytes, %d rounds (ms per run: min / median / max)\n",
                static_cast<long long>(answer.size()), rounds);
    if (!runRounds(figures, expected, rounds))
        return 1;
    if (delegate.total != 3000) {
        std::fprintf(stderr, "the page total did not read as expected\n");
        return 1;
    }
    const double qt = median(figures[1].ms);
    std::printf("reading alone / QJsonDocument::fromJson (medians):  %.2f\n", median(figures[2].ms) / qt);
    std::printf("records alone / QJsonDocument::fromJson (medians):  %.2f\n", median(figures[3].ms) / qt);
    std::printf("client bytes to records / QJsonDocument::fromJson (medians, goal <= 0.75):  %.2f\n",
                median(figures[0].ms) / qt);

    const QByteArray keys = distinctKeysAnswer(16 * 1024 * 1024);
    const qsizetype keyCount = (keys.size() - 1) / 12;
    std::array keyFigures{
        Figures{"client: bytes to JsonValue", [&] { return QvJsonUtility::jsonValueFromUtf8(keys)->toObject().size(); }},
        Figures{"QJsonDocument::fromJson", [&] { return QJsonDocument::fromJson(keys).object().size(); }},
    };
    const std::array<qsizetype, 2> keyExpected{keyCount, keyCount};
    const int keyRounds = 10;
    std::printf("one object of %lld distinct keys: %lld bytes, %d rounds (ms per run: min / median / max)\n",
                static_cast<long long>(keyCount), static_cast<long long>(keys.size()), keyRounds);
    if (!runRounds(keyFigures, keyExpected, keyRounds))
        return 1;
    std::printf("client / QJsonDocument::fromJson on the object of distinct keys (medians, goal <= 3):  %.2f\n",
                median(keyFigures[0].ms) / median(keyFigures[1].ms));
    return 0;
}
