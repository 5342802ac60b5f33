/*
 * Checks the lookup that maps a CJK ideograph to the lower-case first letter of its pinyin
 * reading, and the NameIndex accessors built on that lookup. The data rows pin the first and last
 * ideographs the table covers, letters entered by hand, and syllables spelled with a leading y or
 * w. Every code unit outside the table is expected to give '#'. A second test scans the whole
 * table for letters that no pinyin syllable starts with. A third test runs one JSON value through
 * both name fields of a NameIndex.
 */
#include "nameindex.h"
#include "pinyin.h"

#include <QTest>

class TestPinyin : public QObject
{
    Q_OBJECT

private slots:
    void initialLetter_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("initial");
        QTest::newRow("一 first") << "一"
                                  << "y";
        QTest::newRow("丁") << "丁"
                            << "d";
        QTest::newRow("七") << "七"
                            << "q";
        QTest::newRow("万") << "万"
                            << "w";
        QTest::newRow("三") << "三"
                            << "s";
        QTest::newRow("下") << "下"
                            << "x";
        QTest::newRow("张") << "张"
                            << "z";
        QTest::newRow("王") << "王"
                            << "w";
        QTest::newRow("李") << "李"
                            << "l";
        QTest::newRow("陈") << "陈"
                            << "c";
        QTest::newRow("黄") << "黄"
                            << "h";
        QTest::newRow("龥 last") << "龥"
                                 << "y";
        // Entries made by hand where the generator had no reading.
        QTest::newRow("兙") << "兙"
                            << "s";
        QTest::newRow("甅") << "甅"
                            << "l";
        // Readings starting with a vowel written y/w in pinyin.
        QTest::newRow("衣 yi") << "衣"
                               << "y";
        QTest::newRow("五 wu") << "五"
                               << "w";
        QTest::newRow("鱼 yu") << "鱼"
                               << "y";
        // These two code points sit just below and just above the covered range, so together they
        // pin both ends of the bounds check.
        QTest::newRow("U+4DFF before") << QString(QChar(0x4DFF)) << "#";
        QTest::newRow("U+9FA6 after") << QString(QChar(0x9FA6)) << "#";
        QTest::newRow("ASCII") << "a"
                               << "#";
        QTest::newRow("fullwidth A") << "Ａ"
                                     << "#";
        // A lone high surrogate is a single UTF-16 unit that no table entry covers, so it is
        // expected to fall back to '#' like any other unmapped unit.
        QTest::newRow("high surrogate") << QString(QChar(0xD840)) << "#";
    }
    void initialLetter()
    {
        QFETCH(QString, character);
        QFETCH(QString, initial);
        // Only the first UTF-16 unit of the row's text is passed, as a raw code. The returned char
        // is wrapped as Latin-1 so it can be compared as text.
        QCOMPARE(QString(QLatin1Char(hanziInitialLetter(character.at(0).unicode()))), initial);
    }

    // One lower-case letter per ideograph; never i, u or v, which start no pinyin syllable.
    void tableHoldsOnlyInitials()
    {
        // 20902 entries cover U+4E00 through U+9FA5: 0x4E00 + 20902 is 0x9FA6, which is why the
        // data rows expect '#' for U+9FA6.
        QCOMPARE(hanziInitialTable.size(), std::size_t(20902));
        QCOMPARE(HanziTableSize, std::size_t(20902));
        QSet<char> seen;
        for (std::size_t i = 0; i < hanziInitialTable.size(); ++i) {
            const char c = hanziInitialTable[i];
            if (c < 'a' || c > 'z' || c == 'i' || c == 'u' || c == 'v')
                QFAIL(qPrintable(QString("U+%1 has '%2'").arg(0x4E00 + i, 4, 16).arg(QLatin1Char(c))));
            seen.insert(c);
        }
        // The 26 letters minus i, u and v leave 23. A table that never used one of the allowed
        // initials would fail here.
        QCOMPARE(seen.size(), 23);
    }

    void indexText_data()
    {
        QTest::addColumn<JsonValue>("name");
        QTest::addColumn<QString>("index");
        // These rows show the index is the first letter for Chinese text and the whole text when
        // every character is ASCII. Mixed text, a Latin-1 letter, and absent or null values give
        // '#'. Empty text stays empty, and a number is kept as its decimal text.
        QTest::newRow("Chinese name") << JsonValue("张三") << "z";
        QTest::newRow("ASCII name kept whole") << JsonValue("Tom Lee") << "Tom Lee";
        QTest::newRow("empty text") << JsonValue("") << "";
        QTest::newRow("ASCII then Chinese") << JsonValue("a张") << "#";
        QTest::newRow("beyond the table") << JsonValue(QString(QChar(0x9FA6)) + "张") << "#";
        QTest::newRow("Latin-1 letter") << JsonValue("Zoë") << "#";
        QTest::newRow("absent") << JsonValue() << "#";
        QTest::newRow("null") << JsonValue(nullptr) << "#";
        QTest::newRow("numeric id") << JsonValue(501) << "501";
    }
    void indexText()
    {
        QFETCH(JsonValue, name);
        QFETCH(QString, index);
        // Both fields get the same value, so one row checks getLastName and getFirstName alike.
        NameIndex entry;
        entry.lastName = name;
        entry.firstName = name;
        QCOMPARE(entry.getLastName(), index);
        QCOMPARE(entry.getFirstName(), index);
    }
};

QTEST_GUILESS_MAIN(TestPinyin)
#include "tst_pinyin.moc"
