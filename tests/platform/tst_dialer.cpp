#include "dialer.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

class TestDialer : public QObject
{
    Q_OBJECT

private slots:
    void dial_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("url"); // empty: refused
        QTest::newRow("service number") << "4005550123"
                                        << "tel:4005550123";
        QTest::newRow("international") << "+8613800138000"
                                       << "tel:+8613800138000";
        QTest::newRow("blanks and dashes") << "+86 138-0013 8000"
                                           << "tel:+8613800138000";
        QTest::newRow("three digits") << "110"
                                      << "tel:110";
        QTest::newRow("32 characters")
            << QString(32, QLatin1Char('1')) << QString("tel:" + QString(32, QLatin1Char('1')));
        QTest::newRow("33 characters") << QString(33, QLatin1Char('1')) << "";
        QTest::newRow("two digits") << "12"
                                    << "";
        QTest::newRow("no digit") << "- -"
                                  << "";
        QTest::newRow("command") << "123;rm"
                                 << "";
        QTest::newRow("address instead of number") << "tel:1"
                                                   << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("two pluses") << "++1234"
                                    << "";
        QTest::newRow("plus inside") << "1+1234"
                                     << "";
        QTest::newRow("brackets") << "(010)1234"
                                  << "";
        QTest::newRow("line end") << "4005550123\n"
                                  << "";
        QTest::newRow("full-width digits") << "４００５"
                                           << "";
        QTest::newRow("arabic-indic digits") << "\u0664\u0660\u0660"
                                             << "";
        QTest::newRow("query") << "1234?body=x"
                               << "";
        QTest::newRow("none") << "无"
                              << "";
    }
    void dial()
    {
        QFETCH(QString, number);
        QFETCH(QString, url);
        const bool dialled = !url.isEmpty();
        QList<QUrl> opened;
        DesktopDialer dialer([&](const QUrl &url) {
            opened.append(url);
            return true;
        });
        if (!dialled)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused to dial"));
        QCOMPARE(dialer.dial(number), dialled);
        QCOMPARE(Dialer::isDialable(number), dialled);
        if (dialled)
            QCOMPARE(opened, QList<QUrl>{QUrl(url)});
        else
            QVERIFY(opened.isEmpty());
    }

    // The opener's failure (no handler for "tel:") is the dial's answer, and the number is handed
    // on to be shown and called by hand; a number that was dialled or refused is not.
    void openerFailureIsReported()
    {
        bool opens = false;
        DesktopDialer dialer([&opens](const QUrl &) { return opens; });
        QSignalSpy byHand(&dialer, &Dialer::dialByHand);
        QVERIFY(!dialer.dial("400-555 0123"));
        QCOMPARE(byHand.size(), 1);
        QCOMPARE(byHand.at(0).at(0).toString(), QStringLiteral("400-555 0123"));
        opens = true;
        QVERIFY(dialer.dial("4005550123"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused to dial"));
        QVERIFY(!dialer.dial("123;rm"));
        QCOMPARE(byHand.size(), 1);
    }
};

QTEST_MAIN(TestDialer)
#include "tst_dialer.moc"
