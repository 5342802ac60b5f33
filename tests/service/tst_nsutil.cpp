/*
 * Checks the NSUtil helpers: grouping an order number into blocks of four characters, date texts
 * for a given or current day, and the stored shop id and session read back through UserDefaults.
 * IsolatedState keeps the settings these tests write apart from real ones, and initTestCase stops
 * the run if it could not be set up. The date rows run under a locale with non-ASCII digits to
 * show the texts keep ASCII digits and the calendar year.
 */
#include "isolatedstate.h"
#include "nsutil.h"
#include "userdefaults.h"

#include <QTest>

class TestNSUtil : public QObject
{
    Q_OBJECT

private:
    // The isolated settings location shared by every test in this class.
    IsolatedState m_state;

private slots:
    void initTestCase() { QVERIFY(m_state.isValid()); }

    void getOrderSn_data()
    {
        // optional lets a row state "no number" apart from the empty text; both come back
        // unchanged.
        QTest::addColumn<std::optional<QString>>("number");
        QTest::addColumn<std::optional<QString>>("grouped");
        using S = std::optional<QString>;
        QTest::newRow("nothing") << S() << S();
        QTest::newRow("empty") << S("") << S("");
        QTest::newRow("1") << S("1") << S("1");
        QTest::newRow("12") << S("12") << S("12");
        QTest::newRow("123") << S("123") << S("123");
        QTest::newRow("1234") << S("1234") << S("1234");
        // Up to three blocks of four characters are split off and the rest stays whole. So 20
        // digits give "1234 5678 9012 34567890", and the six Chinese characters give "订单号一 二三".
        QTest::newRow("12345") << S("12345") << S("1234 5");
        QTest::newRow("8 digits") << S("12345678") << S("1234 5678");
        QTest::newRow("9 digits") << S("123456789") << S("1234 5678 9");
        QTest::newRow("12 digits") << S("123456789012") << S("1234 5678 9012");
        QTest::newRow("13 digits") << S("1234567890123") << S("1234 5678 9012 3");
        QTest::newRow("20 digits") << S("12345678901234567890") << S("1234 5678 9012 34567890");
        QTest::newRow("letters") << S("MT2023") << S("MT20 23");
        QTest::newRow("Chinese") << S("订单号一二三") << S("订单号一 二三");
    }
    void getOrderSn()
    {
        QFETCH(std::optional<QString>, number);
        QFETCH(std::optional<QString>, grouped);
        QCOMPARE(NSUtil::getOrder_Sn(number), grouped);
    }

    // Calendar year and ASCII digits, whatever the locale; 31 December stays in its own year.
    void dateTexts_data()
    {
        // Dates at the turn of the year and 29 February in a leap year, each in a dashed and a
        // dotted form.
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("dashed");
        QTest::addColumn<QString>("dotted");
        QTest::newRow("31 December") << QDate(2024, 12, 31) << "2024-12-31"
                                     << "2024.12.31";
        QTest::newRow("30 December 2024") << QDate(2024, 12, 30) << "2024-12-30"
                                          << "2024.12.30";
        QTest::newRow("1 January") << QDate(2025, 1, 1) << "2025-01-01"
                                   << "2025.01.01";
        QTest::newRow("29 February") << QDate(2024, 2, 29) << "2024-02-29"
                                     << "2024.02.29";
    }
    void dateTexts()
    {
        QFETCH(QDate, day);
        QFETCH(QString, dashed);
        QFETCH(QString, dotted);
        // Saves the default locale so that the next row and the next test run under it again.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt)); // non-ASCII digits
        QCOMPARE(NSUtil::getNowDate(day), dashed);
        QCOMPARE(NSUtil::getNowDateFormatToPoint(day), dotted);
        QLocale::setDefault(previous);
    }

    // Reading the date before and after the calls lets the check pass even when midnight falls
    // between them.
    void today()
    {
        const QDate before = QDate::currentDate();
        const QString now = NSUtil::getNowDate();
        const QString dotted = NSUtil::getNowDateFormatToPoint();
        const QDate after = QDate::currentDate();
        QVERIFY(now == NSUtil::getNowDate(before) || now == NSUtil::getNowDate(after));
        QVERIFY(dotted == NSUtil::getNowDateFormatToPoint(before) ||
                dotted == NSUtil::getNowDateFormatToPoint(after));
    }

    // Before any sign-in and after sign-out both accessors give the empty text.
    void storedIdentity()
    {
        // Nothing has been stored yet, so both accessors give the empty text.
        QCOMPARE(NSUtil::shop_Id(), "");
        QCOMPARE(NSUtil::shop_Session(), "");
        // shop_id is stored as a JSON number and read back as the text "42".
        UserDefaults::standard().setValue("shop_id", JsonValue(42));
        UserDefaults::standard().setValue("shop_session", JsonValue("sess-1"));
        QCOMPARE(NSUtil::shop_Id(), "42");
        QCOMPARE(NSUtil::shop_Session(), "sess-1");
        UserDefaults::signOut();
        QCOMPARE(NSUtil::shop_Id(), "");
        QCOMPARE(NSUtil::shop_Session(), "");
        // signOut leaves the shop_id key in the store, yet shop_Id reads it as empty.
        QVERIFY(UserDefaults::standard().contains("shop_id"));
    }
};

QTEST_MAIN(TestNSUtil)
#include "tst_nsutil.moc"
