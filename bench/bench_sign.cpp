// Costs of the request signer and of reading a large list answer, beside Qt's own JSON reader.
// Prints figures; not a test.

#include "config.h"
#include "qvjsonutility.h"
#include "signutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// One order with the 35 fields of an order-list row, values of the kinds the service sends.
JsonObject order(int i)
{
    const bool cancelled = i % 7 == 0;
    return JsonObject{
        {"shop_id", "1024"},
        {"shop_name", "张记小馆（望京店）"},
        {"shop_phone", "13800000001"},
        {"from_name", "张记小馆"},
        {"from_phone", "13800000001"},
        {"from_address", "北京市朝阳区望京街10号院"},
        {"from_latitude", "39.996794"},
        {"from_longitude", "116.480881"},
        {"order_id", qint64(900000000000LL + i)},
        {"serial_number", QString("A-%1").arg(i % 1000, 3, 10, QChar('0'))},
        {"platform_id", 1 + i % 5},
        {"platform_name", "线下订单"},
        {"order_status", cancelled ? "99" : "30"},
        {"order_status_title", cancelled ? "已取消" : "配送中"},
        {"order_amount", JsonValue::fromNumberText(QString("%1.50").arg(20 + i % 80))},
        {"actual_amount", JsonValue::fromNumberText(QString("%1.5").arg(18 + i % 80))},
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
        {"is_retry", 0},
        {"order_sn", QString("2026121411%1").arg(i, 7, 10, QChar('0'))},
    };
}

QByteArray listAnswer(int orders)
{
    JsonValue::Array list;
    list.reserve(orders);
    for (int i = 0; i < orders; ++i)
        list.append(order(i));
    const JsonObject envelope{
        {"errcode", 10000},
        {"message", ""},
        {"data", JsonObject{{"total", orders}, {"pages", orders / 10}, {"list", list}}}};
    return QvJsonUtility::jsonValueFromObject(envelope).value_or(QString()).toUtf8();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // keep the bench's vendor id out of the real data location
    Config::loadFromArguments(app.arguments());

    // (a) Signing a typical "order.get_list" request.
    const JsonObject params = typicalListParams();
    std::size_t bodyBytes = 0;
    const double signUs =
        timePerRunUs([&] { bodyBytes += SignUtil::sign("order.get_list", params)->size(); }, 1000);
    std::printf("sign order.get_list:                     %9.2f us/op\n", signUs);

    // (b) Reading a 1,000-order list answer.
    const QByteArray answer = listAnswer(1000);
    const QString answerText = QString::fromUtf8(answer);
    {
        const std::optional<JsonValue> check = QvJsonUtility::jsonValueFromUtf8(answer);
        const QJsonDocument qt = QJsonDocument::fromJson(answer);
        if (!check || (*check)["data"]["list"].toArray().size() != 1000 || qt.isNull() ||
            qt.object().value("data").toObject().value("list").toArray().size() != 1000 ||
            (*check)["data"]["list"].at(0).toObject().size() != 35) {
            std::fprintf(stderr, "the generated answer does not read back\n");
            return 1;
        }
    }
    std::printf("1,000-order answer: %lld bytes\n", static_cast<long long>(answer.size()));

    qsizetype sink = 0;
    const double oursUtf8Us =
        timePerRunUs([&] { sink += QvJsonUtility::jsonValueFromUtf8(answer)->toObject().size(); }, 3000);
    const double oursTextUs = timePerRunUs(
        [&] { sink += QvJsonUtility::jsonValueFromString(answerText)->toObject().size(); }, 2000);
    const double qtUs = timePerRunUs([&] { sink += QJsonDocument::fromJson(answer).object().size(); }, 3000);

    std::printf("read list, QvJsonUtility (UTF-8 bytes):  %9.2f ms/op\n", oursUtf8Us / 1000.0);
    std::printf("read list, QvJsonUtility (text):         %9.2f ms/op\n", oursTextUs / 1000.0);
    std::printf("read list, QJsonDocument::fromJson:      %9.2f ms/op\n", qtUs / 1000.0);
    std::printf("ratio ours/QJsonDocument (UTF-8 bytes):  %9.2f\n", oursUtf8Us / qtUs);
    std::printf("ratio ours/QJsonDocument (text):         %9.2f\n", oursTextUs / qtUs);
    return sink > 0 && bodyBytes > 0 ? 0 : 1;
}
