#include "isolatedstate.h"
#include "kmrglobal.h"
#include "nsutil.h"
#include "userdefaults.h"

#include <QGuiApplication>
#include <QTest>

class TestNSUtil : public QObject
{
    Q_OBJECT

private:
    IsolatedState m_state;

private slots:
    void initTestCase() { QVERIFY(m_state.isValid()); }

    void getOrderSn_data()
    {
        QTest::addColumn<std::optional<QString>>("number");
        QTest::addColumn<std::optional<QString>>("grouped");
        using S = std::optional<QString>;
        QTest::newRow("nothing") << S() << S();
        QTest::newRow("empty") << S("") << S("");
        QTest::newRow("1") << S("1") << S("1");
        QTest::newRow("12") << S("12") << S("12");
        QTest::newRow("123") << S("123") << S("123");
        QTest::newRow("1234") << S("1234") << S("1234");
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
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt)); // non-ASCII digits
        QCOMPARE(NSUtil::getNowDate(day), dashed);
        QCOMPARE(NSUtil::getNowDateFormatToPoint(day), dotted);
        QLocale::setDefault(previous);
    }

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

    void colours()
    {
        const QColor c = NSUtil::colorWithHex(0xF78642);
        QCOMPARE(c, QColor(247, 134, 66));
        QCOMPARE(c.alphaF(), 1.0f);
        const QColor half = NSUtil::HEX2Color(0x00FF7F, 0.5);
        QCOMPARE(half.red(), 0);
        QCOMPARE(half.green(), 255);
        QCOMPARE(half.blue(), 127);
        QVERIFY(qAbs(half.alphaF() - 0.5f) < 0.01f);
        QCOMPARE(NSUtil::colorWithHex(0xFF123456), QColor(0x12, 0x34, 0x56)); // only the low 24 bits

        const QImage pixel = NSUtil::createImageWithColor(c);
        QCOMPARE(pixel.size(), QSize(1, 1));
        QCOMPARE(pixel.pixelColor(0, 0), c);
    }

    // Before any sign-in and after sign-out both accessors give the empty text.
    void storedIdentity()
    {
        QCOMPARE(NSUtil::shop_Id(), "");
        QCOMPARE(NSUtil::shop_Session(), "");
        UserDefaults::standard().setValue("shop_id", JsonValue(42));
        UserDefaults::standard().setValue("shop_session", JsonValue("sess-1"));
        QCOMPARE(NSUtil::shop_Id(), "42");
        QCOMPARE(NSUtil::shop_Session(), "sess-1");
        UserDefaults::signOut();
        QCOMPARE(NSUtil::shop_Id(), "");
        QCOMPARE(NSUtil::shop_Session(), "");
        QVERIFY(UserDefaults::standard().contains("shop_id"));
    }

    // Measures grow with the text, never exceed the box, and a wider box never gives a taller one.
    void textMeasures()
    {
        const QString text =
            QStringLiteral("订单已送达，请在三十分钟内确认收货。The courier will call you on arrival.");
        QFont font = QGuiApplication::font();
        font.setPixelSize(14);
        const QSizeF narrow = NSUtil::sizeWithString(text, font, QSizeF(80, 10000));
        const QSizeF wide = NSUtil::sizeWithString(text, font, QSizeF(300, 10000));
        const QSizeF single = NSUtil::sizeWithString(QStringLiteral("订"), font, QSizeF(300, 10000));
        QVERIFY(narrow.width() <= 80 && wide.width() <= 300);
        QVERIFY2(narrow.height() >= wide.height(),
                 qPrintable(QString("%1 < %2").arg(narrow.height()).arg(wide.height())));
        QVERIFY(narrow.height() >= 3 * single.height());
        QVERIFY(single.height() >= 10 && single.height() <= 30);
        QCOMPARE(NSUtil::sizeWithString(QString(), font, QSizeF(100, 100)).width(), 0.0);
        QCOMPARE(KmrGlobal::sizeWithString(text, font, QSizeF(80, 10000)), narrow);

        const QRectF cut = NSUtil::heightForString(text, 14, 80, 40);
        QCOMPARE(cut.topLeft(), QPointF(0, 0));
        QVERIFY(cut.height() <= 40 && cut.width() <= 80);
        const QRectF open = NSUtil::heightForString(text, 14, 80, 10000);
        QVERIFY(open.height() > cut.height());
        QVERIFY(NSUtil::heightForString(text, 20, 80, 10000).height() > open.height());
    }

    void currentScreenComesFromTheNavigator()
    {
        QCOMPARE(NSUtil::getCurrentVC(), nullptr);
        QObject screen;
        QObject *front = nullptr;
        NSUtil::setCurrentVCProvider([&] { return front; });
        QCOMPARE(NSUtil::getCurrentVC(), nullptr);
        front = &screen;
        QCOMPARE(NSUtil::getCurrentVC(), &screen);
        NSUtil::setCurrentVCProvider({});
        QCOMPARE(NSUtil::getCurrentVC(), nullptr);
    }

    void systemVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("low");
        QTest::newRow("7.1.2") << "7.1.2" << false;
        QTest::newRow("7.0") << "7.0" << false;
        QTest::newRow("6.1") << "6.1" << true;
        QTest::newRow("6.9.9") << "6.9.9" << true;
        QTest::newRow("10.3") << "10.3" << false;
        QTest::newRow("6.9995") << "6.9995" << false; // within the tolerance
        QTest::newRow("blank then 8") << " 8.0" << false;
        QTest::newRow("no number") << "abc" << true;
    }
    void systemVersion()
    {
        QFETCH(QString, version);
        QFETCH(bool, low);
        QCOMPARE(KmrGlobal::isSystemLowIOS7(version), low);
        QVERIFY(!KmrGlobal::isSystemLowIOS7());
    }
};

QTEST_MAIN(TestNSUtil)
#include "tst_nsutil.moc"
