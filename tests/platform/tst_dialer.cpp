#include "dialer.h"

#include <QRegularExpression>
#include <QTest>

class TestDialer : public QObject
{
    Q_OBJECT

private slots:
    void dial_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("dialled");
        QTest::newRow("service number") << "4005550123" << true;
        QTest::newRow("international") << "+8613800138000" << true;
        QTest::newRow("one digit") << "1" << true;
        QTest::newRow("blank inside") << "400 555" << false;
        QTest::newRow("command") << "123;rm" << false;
        QTest::newRow("address instead of number") << "tel:1" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("plus alone") << "+" << false;
        QTest::newRow("two pluses") << "++1" << false;
        QTest::newRow("plus inside") << "1+1" << false;
        QTest::newRow("dash") << "400-555-0123" << false;
        QTest::newRow("line end") << "4005550123\n" << false;
        QTest::newRow("full-width digits") << "４００" << false;
        QTest::newRow("arabic-indic digits") << "\u0664\u0660\u0660" << false;
        QTest::newRow("query") << "1?body=x" << false;
    }
    void dial()
    {
        QFETCH(QString, number);
        QFETCH(bool, dialled);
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
            QCOMPARE(opened, QList<QUrl>{QUrl("tel:" + number)});
        else
            QVERIFY(opened.isEmpty());
    }

    // The opener's failure (no handler for "tel:") is the dial's answer.
    void openerFailureIsReported()
    {
        DesktopDialer dialer([](const QUrl &) { return false; });
        QVERIFY(!dialer.dial("4005550123"));
    }
};

QTEST_MAIN(TestDialer)
#include "tst_dialer.moc"
