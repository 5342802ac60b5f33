// The date picker of each screen that has one (order search, history statistics, balance records),
// driven through the screen's real view: a tap on the day button opens the picker with its wheels on
// the day the button shows, "确定" without moving them keeps that day, and a moved wheel gives the
// day the wheels show. The wheels themselves, on the order search: the day kept when the month or
// the year moves (on the last day of a shorter month), a year wheel that stops at its ends, and a
// mouse-wheel notch that turns a wheel one row.

#include "apptestenv.h"
#include "historyviewcontroller.h"
#include "kmrbasecontroller.h"
#include "myaccountcontroller.h"
#include "ordersearchcontroller.h"
#include "screenwindow.h"
#include "shopcentre.h"
#include "shoporders.h"
#include "vxpageviewcontroller.h"

#include <QtTest>

namespace {

// The day a screen's day button shows, as "yyyy-MM-dd".
QString shownDay(ViewController *screen)
{
    if (auto *search = qobject_cast<OrderSearchController *>(screen))
        return search->startDay().replace(u'.', u'-');
    if (auto *pager = qobject_cast<VxPageViewController *>(screen)) {
        auto *history = qobject_cast<HistoryViewController *>(pager->viewControllers().value(1));
        return history ? history->startTitle().replace(u'.', u'-') : QString();
    }
    if (auto *balance = qobject_cast<MyAccountController *>(screen))
        return balance->currentDate();
    return QString();
}

// What a wheel shows in its middle row, digits only ("2026年" -> 2026).
int wheelValue(QQuickItem *wheel)
{
    auto *current = wheel ? wheel->property("currentItem").value<QQuickItem *>() : nullptr;
    if (!current)
        return -1;
    QString text = current->property("text").toString();
    text.remove(QRegularExpression(QStringLiteral("\\D")));
    return text.toInt();
}

// A mouse wheel's notches over the middle of the item: positive turns towards later rows.
void turnByNotches(QQuickWindow *window, QQuickItem *item, int notches)
{
    const QPointF local(item->width() / 2, item->height() / 2);
    const QPointF scene = item->mapToScene(local);
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent event(scene, window->mapToGlobal(scene.toPoint()), QPoint(),
                          QPoint(0, notches > 0 ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &event);
    }
}

} // namespace

class TestDatePickers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pickerOpensOnTheShownDay_data();
    void pickerOpensOnTheShownDay();
    void wheelsMoveTheDay_data();
    void wheelsMoveTheDay();

private:
    std::unique_ptr<ServerTestEnv> m_env;
};

void TestDatePickers::initTestCase()
{
    shopAppInit();
    shopOrdersInit();
    shopCentreInit();
}

void TestDatePickers::init()
{
    m_env = std::make_unique<ServerTestEnv>();
    QVERIFY(m_env->server.isListening());
    ServerTestEnv::storeShopIds();
}

void TestDatePickers::cleanup()
{
    m_env.reset();
}

void TestDatePickers::pickerOpensOnTheShownDay_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("page");   // an item to tap first to show the page with the button
    QTest::addColumn<QString>("button"); // the day button
    QTest::newRow("order search") << "OrderSearchController" << "" << "startButton";
    QTest::newRow("history statistics") << "VxPageViewController" << "segment1" << "startButton";
    QTest::newRow("balance records") << "MyAccountController" << "" << "daySelector";
}

void TestDatePickers::pickerOpensOnTheShownDay()
{
    QFETCH(QString, className);
    QFETCH(QString, page);
    QFETCH(QString, button);

    ViewController *screen = ScreenRegistry::create(className);
    QVERIFY(screen);
    Navigator *nav = m_env->window();
    nav->setSignInRoot(new KmrBaseController);
    nav->push(screen, false);
    ScreenWindow shown(screen);
    QVERIFY2(shown.isReady(), qPrintable(shown.errorString()));
    if (!page.isEmpty()) {
        QQuickItem *tab = shown.item(page);
        QVERIFY(tab);
        shown.tap(tab);
    }
    const QDate today = QDate::currentDate();
    QCOMPARE(shownDay(screen), today.toString(Qt::ISODate));

    // The first opening: the wheels stand on the day the button shows.
    QQuickItem *dayButton = nullptr;
    QVERIFY(waitUntil([&] { return (dayButton = shown.item(button)); }));
    QVERIFY(shown.waitForRest(dayButton));
    shown.tap(dayButton);
    QQuickItem *years = nullptr;
    QVERIFY(waitUntil([&] { return (years = shown.item(QStringLiteral("yearWheel"))); }));
    QQuickItem *months = shown.item(QStringLiteral("monthWheel"));
    QQuickItem *days = shown.item(QStringLiteral("dayWheel"));
    QVERIFY(months && days);
    QCOMPARE(wheelValue(years), today.year());
    QCOMPARE(wheelValue(months), today.month());
    QCOMPARE(wheelValue(days), today.day());

    // "确定" without moving a wheel keeps the day.
    shown.tap(shown.item(QStringLiteral("pickerConfirm")));
    QVERIFY(waitUntil([&] { return !shown.item(QStringLiteral("yearWheel")); }));
    QCOMPARE(shownDay(screen), today.toString(Qt::ISODate));

    // Opened again, the day wheel moved one row on: the day follows the wheels.
    shown.tap(dayButton);
    QVERIFY(waitUntil([&] { return shown.item(QStringLiteral("dayWheel")); }));
    QCOMPARE(wheelValue(days), today.day());
    shown.drag(days, -int(days->height() / 5));
    QVERIFY(waitUntil([days] { return !days->property("moving").toBool(); }));
    const QDate moved(wheelValue(years), wheelValue(months), wheelValue(days));
    QVERIFY(moved.isValid());
    QVERIFY(moved != today);
    shown.tap(shown.item(QStringLiteral("pickerConfirm")));
    QVERIFY(waitUntil([&] { return !shown.item(QStringLiteral("yearWheel")); }));
    QCOMPARE(shownDay(screen), moved.toString(Qt::ISODate));
    QVERIFY2(shown.warnings.isEmpty(), qPrintable(shown.warnings.join(QLatin1Char('\n'))));
}

void TestDatePickers::wheelsMoveTheDay_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("wheel");
    QTest::addColumn<int>("rows");       // positive: towards later rows
    QTest::addColumn<bool>("byNotches"); // the mouse wheel, or else a finger's drag
    QTest::addColumn<QString>("to");
    // The day stays when the month or year moves, on the last day of a shorter month.
    QTest::newRow("31 January to February") << "2026-01-31"
                                            << "monthWheel" << 1 << false << "2026-02-28";
    QTest::newRow("31 January to February, leap year") << "2024-01-31"
                                                       << "monthWheel" << 1 << false << "2024-02-29";
    QTest::newRow("20 January to April") << "2026-01-20"
                                         << "monthWheel" << 3 << false << "2026-04-20";
    QTest::newRow("30 March to November") << "2026-03-30"
                                          << "monthWheel" << 8 << false << "2026-11-30";
    QTest::newRow("31 January over February to March") << "2026-01-31"
                                                       << "monthWheel" << 2 << false << "2026-03-31";
    QTest::newRow("31 December back to November") << "2026-12-31"
                                                  << "monthWheel" << -1 << false << "2026-11-30";
    QTest::newRow("29 February 2024 to 2025") << "2024-02-29"
                                              << "yearWheel" << 1 << false << "2025-02-28";
    // The year wheel stops at its ends.
    const int last = QDate::currentDate().year() + 1;
    const QString lastDay = QStringLiteral("%1-06-15").arg(last);
    QTest::newRow("past the last year") << lastDay << "yearWheel" << 1 << false << lastDay;
    QTest::newRow("before 2010") << "2010-06-15"
                                 << "yearWheel" << -1 << false << "2010-06-15";
    // A notch of the mouse wheel turns a wheel one row.
    QTest::newRow("notch on the day") << "2026-01-20"
                                      << "dayWheel" << 1 << true << "2026-01-21";
    QTest::newRow("notches back on the day") << "2026-01-20"
                                             << "dayWheel" << -2 << true << "2026-01-18";
    QTest::newRow("notch on the month") << "2026-01-31"
                                        << "monthWheel" << 1 << true << "2026-02-28";
    QTest::newRow("notch back on the year") << "2026-01-20"
                                            << "yearWheel" << -1 << true << "2025-01-20";
    QTest::newRow("notch past the last year") << lastDay << "yearWheel" << 1 << true << lastDay;
}

void TestDatePickers::wheelsMoveTheDay()
{
    QFETCH(QString, from);
    QFETCH(QString, wheel);
    QFETCH(int, rows);
    QFETCH(bool, byNotches);
    QFETCH(QString, to);

    auto *search = qobject_cast<OrderSearchController *>(ScreenRegistry::create("OrderSearchController"));
    QVERIFY(search);
    Navigator *nav = m_env->window();
    nav->setSignInRoot(new KmrBaseController);
    nav->push(search, false);
    ScreenWindow shown(search);
    QVERIFY2(shown.isReady(), qPrintable(shown.errorString()));
    QVERIFY(search->dayPicker()->openOn(from, 1));
    QQuickItem *years = nullptr;
    QVERIFY(waitUntil([&] { return (years = shown.item(QStringLiteral("yearWheel"))); }));
    QQuickItem *months = shown.item(QStringLiteral("monthWheel"));
    QQuickItem *days = shown.item(QStringLiteral("dayWheel"));
    QVERIFY(months && days);
    // The wheels turn to the day: they come to rest on it.
    const auto atRest = [&shown](QQuickItem *wheel) {
        return shown.waitForRest(wheel->property("currentItem").value<QQuickItem *>());
    };
    QVERIFY(atRest(years) && atRest(months) && atRest(days));
    const QDate opened = QDate::fromString(from, Qt::ISODate);
    QCOMPARE(QDate(wheelValue(years), wheelValue(months), wheelValue(days)), opened);

    QQuickItem *moved = shown.item(wheel);
    const auto settle = [&] {
        return waitUntil([&] {
                   return !years->property("moving").toBool() && !months->property("moving").toBool() &&
                          !days->property("moving").toBool();
               }) &&
               atRest(years) && atRest(months) && atRest(days);
    };
    if (byNotches) {
        turnByNotches(shown.window(), moved, rows);
    } else {
        // A finger turns a wheel two rows a swipe at most, as the wheel is high.
        const int rowHeight = int(moved->height() / moved->property("visibleItemCount").toInt());
        for (int left = rows; left != 0;) {
            const int step = std::clamp(left, -2, 2);
            shown.drag(moved, -step * rowHeight);
            QVERIFY(settle());
            left -= step;
        }
    }
    QVERIFY(settle());
    shown.tap(shown.item(QStringLiteral("pickerConfirm")));
    QVERIFY(waitUntil([&] { return !shown.item(QStringLiteral("yearWheel")); }));
    QCOMPARE(search->startDay().replace(u'.', u'-'), to);
    QVERIFY2(shown.warnings.isEmpty(), qPrintable(shown.warnings.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestDatePickers)
#include "tst_datepickers.moc"
