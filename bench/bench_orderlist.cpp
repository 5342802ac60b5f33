// The order list beside a hand-made row, offscreen (software renderer), in one run:
//   client      the client's own path: pages of ten orders through PagedList's pull-up into the order
//               model, shown by PagedListView with the order row OrderListCell.qml;
//   hand-made   the same orders appended ten at a time to a plain QAbstractListModel that keeps each
//               row's texts, under a ListView whose delegate is the row written by hand for a
//               375-point phone (handmaderow.h): the same items, texts and pictures (tests/qml checks
//               that the two render alike).
// Each round builds a fresh list on each side, fills it (timed: "fill") and scrolls it from the first
// row to the last a screen at a time, rendering a frame at every step (timed: "scroll"; the frames
// are counted). The sides run interleaved, alternating which goes first; each figure is the minimum,
// median and maximum of the rounds, per row.
//
// Memory: the heap a filled model holds (malloc's bytes in use with the model filled, less before
// it), per row, at 1,000, 10,000 and 50,000 rows, and again after the list was scrolled end to end:
// the same figure after scrolling means the rows' memory stays flat.
//
//   bench_orderlist [--rounds N] [--rows N]   (default 10 rounds of 2,000 rows)
//   bench_orderlist --profile client|hand     one warm-up and one measured fill and scroll of that
//                                             side, for `valgrind --tool=callgrind --collect-atstart=no`
//                                             (bench/orderlist-instructions runs both and compares)

#include "appdelegate.h"
#include "handmaderow.h"
#include "orderlistcell.h"
#include "pagedlist.h"
#include "recordlistmodel.h"
#include "records.h"
#include "shopapp.h"
#include "shoporders.h"
#include "userdefaults.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>

#include <malloc.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int PageSize = 10;
constexpr qreal ListHeight = 622;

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

QList<QList<OrderList>> makePages(int rows)
{
    QList<QList<OrderList>> pages;
    for (int first = 0; first < rows; first += PageSize) {
        QList<OrderList> page;
        for (int i = first; i < std::min(rows, first + PageSize); ++i)
            page.append(makeOrder(i));
        pages.append(page);
    }
    return pages;
}

// malloc's bytes in use.
double heapBytes()
{
    malloc_trim(0);
    return double(mallinfo2().uordblks);
}

// Scrolls the view from the top to the end, a screen at a time, laying out the rows at each step and
// deleting those that left the screen; renders a frame at each step when asked. Answers the number
// of steps, or 0 when the last row was not on screen at the end.
int scrollEndToEnd(QQuickWindow *window, QQuickItem *view, int rows, bool render, int *frames)
{
    QMetaObject::invokeMethod(view, "forceLayout");
    const qreal step = view->height();
    const qreal end = view->property("contentHeight").toReal() - step;
    int steps = 0;
    for (qreal y = 0;; y = std::min(y + step, end)) {
        view->setProperty("contentY", y);
        QMetaObject::invokeMethod(view, "forceLayout");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (render) {
            window->grabWindow();
            ++*frames;
        }
        ++steps;
        if (y >= end)
            break;
    }
    int last = -1;
    QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, last), Q_ARG(qreal, view->width() / 2),
                              Q_ARG(qreal, view->property("contentY").toReal() + step - 1));
    return last == rows - 1 ? steps : 0;
}

void flushDeletions()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// One side: makes its model, fills it, makes its view, scrolls it.
struct Side
{
    const char *name;
    std::function<std::unique_ptr<QObject>()> makeModel;
    std::function<void(QObject *model, const QList<QList<OrderList>> &pages)> fill;
    std::function<int(QObject *model)> count;
    std::function<QObject *(QObject *model)> makeView;
    QList<double> fillUs = {};   // per row
    QList<double> scrollUs = {}; // per row
};

struct Round
{
    double fillNs = 0;
    double scrollNs = 0;
    int steps = 0;
};

Round runRound(Side &side, QQuickWindow *window, const QList<QList<OrderList>> &pages, int rows, int *frames,
               bool profile = false)
{
    Round round;
    std::unique_ptr<QObject> model = side.makeModel();
    std::unique_ptr<QObject> object(side.makeView(model.get()));
    auto *view = qobject_cast<QQuickItem *>(object.get());
    view->setParentItem(window->contentItem());
    QElapsedTimer timer;
    timer.start();
    if (profile)
        CALLGRIND_TOGGLE_COLLECT;
    side.fill(model.get(), pages);
    QMetaObject::invokeMethod(view, "forceLayout");
    window->grabWindow();
    if (profile) {
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT("fill");
    }
    ++*frames;
    round.fillNs = double(timer.nsecsElapsed());
    timer.start();
    if (profile)
        CALLGRIND_TOGGLE_COLLECT;
    round.steps = side.count(model.get()) == rows ? scrollEndToEnd(window, view, rows, true, frames) : 0;
    if (profile) {
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT("scroll");
    }
    round.scrollNs = double(timer.nsecsElapsed());
    object.reset();
    model.reset();
    flushDeletions();
    return round;
}

double at(QList<double> values, double quantile)
{
    std::sort(values.begin(), values.end());
    return values[qsizetype(quantile * double(values.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = QCoreApplication::arguments();
    auto option = [&args](const char *name, int fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
    };
    const int rounds = std::max(10, option("--rounds", 10));
    const int rows = std::max(PageSize, option("--rows", 2000));
    const qsizetype profileAt = args.indexOf(QStringLiteral("--profile"));
    const QString profile = profileAt >= 0 && profileAt + 1 < args.size() ? args.at(profileAt + 1) : QString();

    shopOrdersInit();
    // A signed-in city shop, as the list is seen: its rows offer the add-on order.
    UserDefaults::standard().setValue(UserDefaults::ShopIdKey, JsonValue(QStringLiteral("1001")));
    ShopInfo::save(JsonValue(JsonObject{{"shop_id", "1001"}, {"logic_type", "city"}}));
    AppDelegate::appDeg();
    QQmlEngine engine;
    shopAppSetUpEngine(&engine);
    QQuickWindow window;
    window.resize(375, int(ListHeight));
    window.show();

    QQmlComponent clientView(&engine);
    clientView.setData(R"(
        import QtQuick
        import ShopApp
        import ShopOrders
        PagedListView {
            required property PagedList source
            pages: source
            width: 375; height: 622
            delegate: OrderListCell { listView: null; tab: 0 }
        })",
                       QUrl::fromLocalFile(QStringLiteral("/bench/client.qml")));
    QQmlComponent handRow(&engine);
    handRow.setData(handMadeRowQml(), QUrl::fromLocalFile(QStringLiteral("/bench/HandMadeRow.qml")));
    QQmlComponent handView(&engine);
    handView.setData(R"(
        import QtQuick
        ListView {
            required property var source
            required property Component row
            model: source
            width: 375; height: 622
            clip: true
            delegate: row
        })",
                     QUrl::fromLocalFile(QStringLiteral("/bench/hand.qml")));
    if (!clientView.isReady() || !handView.isReady() || !handRow.isReady()) {
        std::fprintf(stderr, "bench_orderlist: %s%s%s\n", qPrintable(clientView.errorString()),
                     qPrintable(handView.errorString()), qPrintable(handRow.errorString()));
        return 1;
    }
    Side client{"client: PagedList + order model + OrderListCell",
                [] {
                    return std::unique_ptr<QObject>(new PagedList(OrderListCell::makeModel(),
                                                                  QStringLiteral("暂无订单"),
                                                                  PagedList::EmptyFirstPage::ClearsRows));
                },
                [](QObject *model, const QList<QList<OrderList>> &pages) {
                    auto *list = static_cast<PagedList *>(model);
                    list->pullDown();
                    list->applyPage(QVariant::fromValue(pages.first()), pages.size());
                    for (qsizetype p = 1; p < pages.size(); ++p) {
                        list->pullUp();
                        list->applyPage(QVariant::fromValue(pages.at(p)), pages.size());
                    }
                },
                [](QObject *model) { return static_cast<PagedList *>(model)->model()->count(); },
                [&clientView](QObject *model) {
                    return clientView.createWithInitialProperties(
                        {{QStringLiteral("source"), QVariant::fromValue(model)}});
                }};
    Side hand{"hand-made: plain model + hand-made row",
              [] { return std::unique_ptr<QObject>(new HandMadeOrderModel(true)); },
              [](QObject *model, const QList<QList<OrderList>> &pages) {
                  for (const QList<OrderList> &page : pages)
                      static_cast<HandMadeOrderModel *>(model)->append(page);
              },
              [](QObject *model) {
                  return static_cast<HandMadeOrderModel *>(model)->rowCount(QModelIndex());
              },
              [&handView, &handRow](QObject *model) {
                  return handView.createWithInitialProperties(
                      {{QStringLiteral("source"), QVariant::fromValue(model)},
                       {QStringLiteral("row"), QVariant::fromValue(&handRow)}});
              }};

    const QList<QList<OrderList>> pages = makePages(rows);
    int frames = 0;
    if (!profile.isEmpty()) {
        Side &side = profile == QLatin1String("hand") ? hand : client;
        runRound(side, &window, pages, rows, &frames);
        const Round round = runRound(side, &window, pages, rows, &frames, true);
        std::printf("%s: %d rows filled and scrolled in %d steps under the profiler\n", side.name, rows,
                    round.steps);
        return round.steps > 0 ? 0 : 1;
    }

    // A warm-up round of each side (caches, fonts, pictures), which also checks that both scroll alike.
    const int steps = runRound(client, &window, pages, rows, &frames).steps;
    if (steps == 0 || runRound(hand, &window, pages, rows, &frames).steps != steps) {
        std::fprintf(stderr, "bench_orderlist: the lists did not fill or scroll as expected\n");
        return 1;
    }
    frames = 0;
    for (int r = 0; r < rounds; ++r) {
        Side *order[] = {&client, &hand};
        if (r % 2)
            std::swap(order[0], order[1]);
        for (Side *side : order) {
            const Round round = runRound(*side, &window, pages, rows, &frames);
            if (round.steps != steps) {
                std::fprintf(stderr, "bench_orderlist: %s scrolled differently\n", side->name);
                return 1;
            }
            side->fillUs.append(round.fillNs / 1e3 / rows);
            side->scrollUs.append(round.scrollNs / 1e3 / rows);
        }
    }

    // The heap the models hold, filled and after a scroll end to end (no frames rendered).
    struct Held
    {
        int rows;
        double filled[2];
        double scrolled[2];
    };
    QList<Held> held;
    for (const int n : {1000, 10000, 50000}) {
        const QList<QList<OrderList>> big = makePages(n);
        Held h{n, {0, 0}, {0, 0}};
        int s = 0;
        for (Side *side : {&client, &hand}) {
            const double before = heapBytes();
            std::unique_ptr<QObject> model = side->makeModel();
            side->fill(model.get(), big);
            h.filled[s] = (heapBytes() - before) / n;
            std::unique_ptr<QObject> object(side->makeView(model.get()));
            auto *view = qobject_cast<QQuickItem *>(object.get());
            view->setParentItem(window.contentItem());
            int unused = 0;
            const double withView = heapBytes();
            scrollEndToEnd(&window, view, n, false, &unused);
            flushDeletions();
            h.scrolled[s] = (heapBytes() - withView) / n;
            object.reset();
            model.reset();
            flushDeletions();
            ++s;
        }
        held.append(h);
    }

    std::printf("%d orders filled into a list and scrolled end to end (%d screens of %.0f points, a frame "
                "rendered at each), offscreen, %d rounds; %d frames rendered in the rounds\n",
                rows, steps, ListHeight, rounds, frames);
    std::printf("(us per row: min / median / max)\n");
    for (const Side *side : {&client, &hand}) {
        std::printf("  %-48s fill %6.2f / %6.2f / %6.2f   scroll %7.1f / %7.1f / %7.1f\n", side->name,
                    at(side->fillUs, 0), at(side->fillUs, 0.5), at(side->fillUs, 1), at(side->scrollUs, 0),
                    at(side->scrollUs, 0.5), at(side->scrollUs, 1));
    }
    std::printf("heap held by the model, bytes per row (client / hand-made): filled, then the growth "
                "while the list scrolled end to end\n");
    for (const Held &h : held) {
        std::printf("  %6d rows   filled %7.0f / %7.0f   scrolling %+6.1f / %+6.1f\n", h.rows, h.filled[0],
                    h.filled[1], h.scrolled[0], h.scrolled[1]);
    }
    const double fillRatio = at(client.fillUs, 0.5) / at(hand.fillUs, 0.5);
    const double scrollRatio = at(client.scrollUs, 0.5) / at(hand.scrollUs, 0.5);
    std::printf("client / hand-made (medians):  scroll %.2f x (goal <= 1.30)   fill %.2f x (goal <= 1.30)   "
                "held %.2f KB a row at 10,000 rows (goal <= 1.50)\n",
                scrollRatio, fillRatio, held.at(1).filled[0] / 1024);
    return 0;
}
