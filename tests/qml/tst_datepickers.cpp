// The date picker of each screen that has one (order search, history statistics, balance records),
// driven through the screen's real view: a tap on the day button opens the picker with its wheels on
// the day the button shows, "确定" without moving them keeps that day, and a moved wheel gives the
// day the wheels show.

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

QTEST_MAIN(TestDatePickers)
#include "tst_datepickers.moc"
