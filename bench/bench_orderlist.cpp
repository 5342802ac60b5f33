// 10,000 orders through the order list, offscreen: the client's own path (the orders arrive as
// 1,000 pages of ten through PagedList's pull-up into the order model, which works out every row's
// look and frame, and PagedListView with the order row OrderListCell.qml shows them) beside bare Qt
// (a plain list model of the order numbers, appended ten at a time, under a ListView whose delegate
// is one 187-point rectangle with one text). Each round builds a fresh list on each side, pushes the
// orders through it and scrolls it from the first row to the last, a screen at a time, laying out the
// rows on screen at every step (delegates made and bound; painting is not included). The sides run
// interleaved, alternating which goes first; each figure is the minimum, median and maximum of the
// rounds. The resident memory is printed before the first round, after each client round and after
// the last: flat is the goal (rows that left the screen and lists that were closed give their
// memory back). Prints figures; not a test.
//
// Usage: bench_orderlist [rounds]   (default 10, at least 10)

#include "appdelegate.h"
#include "orderlistcell.h"
#include "pagedlist.h"
#include "recordlistmodel.h"
#include "records.h"
#include "shopapp.h"
#include "shoporders.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int OrderCount = 10000;
constexpr int PageSize = 10;

OrderList makeOrder(int i)
{
    static const char *const states[] = {"10", "20", "30", "40", "99"};
    const JsonObject object{
        {"order_id", QString::number(100000 + i)},
        {"order_sn", QString("2026121400%1").arg(i, 7, 10, QChar('0'))},
        {"serial_number", QString("MT%1").arg(635997934276LL + i)},
        {"platform_id", QString::number(i % 6)},
        {"platform_name", i % 6 == 5 ? "美味外卖" : "线下订单"},
        {"order_status", states[i % 5]},
        {"order_amount", QString("%1.%2").arg(20 + i % 80).arg(i % 10)},
        {"is_collect", i % 2 ? "1" : "2"},
        {"receive_phone", i % 4 ? QString("139%1").arg(10000000 + i) : QString("无")},
        {"address", QString("深圳市南山区科技园南区深南大道%1号").arg(9000 + i % 999)},
        {"create_time", QString("2026-12-14 %1:%2:29").arg(8 + i % 12).arg(i % 60, 2, 10, QChar('0'))},
        {"courier_id", QString::number(i % 3)},
        {"is_retry", i % 7 == 0 ? 1 : 0},
    };
    return OrderList::infoFromDict(JsonValue(object));
}

// Resident memory in MiB.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1048576.0
                             : 0;
}

// The bare side's model: one text a row.
class PlainModel : public QAbstractListModel
{
public:
    void append(const QStringList &rows)
    {
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + rows.size()) - 1);
        m_rows.append(rows);
        endInsertRows();
    }
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole && index.isValid() ? QVariant(m_rows.at(index.row())) : QVariant();
    }

private:
    QStringList m_rows;
};

// Scrolls the view from the top to the end, a screen at a time, laying out the rows at each step
// and deleting those that left the screen.
// Answers the number of steps, or 0 when the last row was not on screen at the end.
int scrollEndToEnd(QQuickItem *view, int rows)
{
    QMetaObject::invokeMethod(view, "forceLayout");
    const qreal step = view->height();
    const qreal end = view->property("contentHeight").toReal() - step;
    int steps = 0;
    for (qreal y = 0;; y = std::min(y + step, end)) {
        view->setProperty("contentY", y);
        QMetaObject::invokeMethod(view, "forceLayout");
        // The rows that left the screen go, as between two frames of the running client.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ++steps;
        if (y >= end)
            break;
    }
    int last = -1;
    QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, last), Q_ARG(qreal, view->width() / 2),
                              Q_ARG(qreal, view->property("contentY").toReal() + step - 1));
    return last == rows - 1 ? steps : 0;
}

struct Side
{
    const char *name;
    std::function<int()> run; // one round; gives the rows it scrolled past, checked
    QList<double> ms = {};
};

double at(QList<double> values, double quantile)
{
    std::sort(values.begin(), values.end());
    return values[qsizetype(quantile * double(values.size() - 1) + 0.5)];
}

void flushDeletions()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int rounds = std::max(10, argc > 1 ? QByteArray(argv[1]).toInt() : 10);

    shopOrdersInit();
    AppDelegate::appDeg();
    QQmlEngine engine;
    shopAppSetUpEngine(&engine);
    QQuickWindow window;
    window.resize(375, 667);

    QList<OrderList> orders;
    orders.reserve(OrderCount);
    for (int i = 0; i < OrderCount; ++i)
        orders.append(makeOrder(i));
    QList<QVariant> pages; // each a QVariant holding a QList<OrderList> of ten, as an answer gives it
    QList<QStringList> plainPages;
    for (int p = 0; p < OrderCount / PageSize; ++p) {
        const QList<OrderList> page = orders.mid(p * PageSize, PageSize);
        pages.append(QVariant::fromValue(page));
        QStringList texts;
        for (const OrderList &order : page)
            texts.append(order.order_sn.text());
        plainPages.append(texts);
    }

    QQmlComponent clientView(&engine);
    clientView.setData(R"(
        import QtQuick
        import ShopApp
        import ShopOrders
        PagedListView {
            width: 375; height: 622
            delegate: OrderListCell { listView: null; tab: 0 }
        })",
                       QUrl::fromLocalFile(QStringLiteral("/bench/client.qml")));
    QQmlComponent bareView(&engine);
    bareView.setData(R"(
        import QtQuick
        ListView {
            width: 375; height: 622
            delegate: Rectangle {
                required property string display
                width: ListView.view.width; height: 187
                Text { x: 9; y: 11; text: parent.display; font.pixelSize: 14 }
            }
        })",
                     QUrl::fromLocalFile(QStringLiteral("/bench/bare.qml")));
    if (!clientView.isReady() || !bareView.isReady()) {
        std::fprintf(stderr, "bench_orderlist: %s%s\n", qPrintable(clientView.errorString()),
                     qPrintable(bareView.errorString()));
        return 1;
    }

    QList<double> clientMemory; // after each client round
    QList<double> fullMemory;   // with the client's list full, scrolled to the end
    QList<double> clientPush;   // the client's push alone (the pages into the list)
    Side client{"client: PagedList + order model + OrderListCell", [&] {
                    auto list =
                        std::make_unique<PagedList>(OrderListCell::makeModel(), QStringLiteral("暂无订单"),
                                                    PagedList::EmptyFirstPage::ClearsRows);
                    std::unique_ptr<QObject> object(clientView.createWithInitialProperties(
                        {{QStringLiteral("pages"), QVariant::fromValue(list.get())}}));
                    auto *view = qobject_cast<QQuickItem *>(object.get());
                    view->setParentItem(window.contentItem());
                    QElapsedTimer pushTimer;
                    pushTimer.start();
                    list->pullDown();
                    list->applyPage(pages.first(), pages.size());
                    for (qsizetype p = 1; p < pages.size(); ++p) {
                        list->pullUp();
                        list->applyPage(pages.at(p), pages.size());
                    }
                    clientPush.append(double(pushTimer.nsecsElapsed()) / 1e6);
                    const int shown =
                        list->model()->count() == OrderCount ? scrollEndToEnd(view, OrderCount) : 0;
                    fullMemory.append(residentMiB());
                    object.reset();
                    list.reset();
                    flushDeletions();
                    clientMemory.append(residentMiB());
                    return shown;
                }};
    Side bare{"bare Qt: plain model + ListView", [&] {
                  PlainModel model;
                  std::unique_ptr<QObject> object(bareView.createWithInitialProperties(
                      {{QStringLiteral("model"), QVariant::fromValue(&model)}}));
                  auto *view = qobject_cast<QQuickItem *>(object.get());
                  view->setParentItem(window.contentItem());
                  for (const QStringList &page : plainPages)
                      model.append(page);
                  const int shown =
                      model.rowCount(QModelIndex()) == OrderCount ? scrollEndToEnd(view, OrderCount) : 0;
                  object.reset();
                  flushDeletions();
                  return shown;
              }};

    const double start = residentMiB();
    // A warm-up round of each side (caches, fonts, images), which also checks that both scroll alike.
    const int steps = client.run();
    if (steps == 0 || bare.run() != steps) {
        std::fprintf(stderr, "bench_orderlist: the lists did not fill or scroll as expected\n");
        return 1;
    }
    clientMemory.clear();
    fullMemory.clear();
    clientPush.clear();
    const double before = residentMiB();

    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        Side *order[] = {&client, &bare};
        if (round % 2)
            std::swap(order[0], order[1]);
        for (Side *side : order) {
            timer.start();
            const int shown = side->run();
            side->ms.append(double(timer.nsecsElapsed()) / 1e6);
            if (shown != steps) {
                std::fprintf(stderr, "bench_orderlist: %s scrolled differently\n", side->name);
                return 1;
            }
        }
    }
    const double after = residentMiB();

    std::printf(
        "%d orders pushed through a list and scrolled end to end (%d screens), offscreen, %d rounds\n",
        OrderCount, steps, rounds);
    std::printf("(ms per round: min / median / max; us per row: the same divided by %d)\n", OrderCount);
    for (const Side *side : {&client, &bare}) {
        std::printf("  %-50s %8.1f / %8.1f / %8.1f ms   %6.1f / %6.1f / %6.1f us per row\n", side->name,
                    at(side->ms, 0), at(side->ms, 0.5), at(side->ms, 1), at(side->ms, 0) * 1000 / OrderCount,
                    at(side->ms, 0.5) * 1000 / OrderCount, at(side->ms, 1) * 1000 / OrderCount);
    }
    std::printf("  %-50s %8.1f / %8.1f / %8.1f ms   (of the client's rounds)\n",
                "  of which the push of the pages", at(clientPush, 0), at(clientPush, 0.5),
                at(clientPush, 1));
    auto range = [](const QList<double> &values) {
        return QString::asprintf("%.1f .. %.1f", *std::min_element(values.begin(), values.end()),
                                 *std::max_element(values.begin(), values.end()));
    };
    std::printf("resident memory (MiB): at start %.1f, with the orders made; before the rounds %.1f; client "
                "list full and scrolled to the end %s; "
                "after each client round %s; after the rounds %.1f (growth %+.1f)\n",
                start, before, qPrintable(range(fullMemory)), qPrintable(range(clientMemory)), after,
                after - before);
    std::printf("client / bare Qt (medians):  %.2f\n", at(client.ms, 0.5) / at(bare.ms, 0.5));
    return 0;
}
