#include "dialer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The desktop's handler of addresses for one test: an "xdg-open" alone on PATH that notes the
// address it was given and then runs the shell lines given (its end).
class FakeHandler
{
public:
    explicit FakeHandler(const QString &end)
        : m_path(qgetenv("PATH"))
    {
        const QString program = m_dir.filePath(QStringLiteral("xdg-open"));
        QFile script(program);
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$1\" >> \"${0%/*}/opened\"\n");
            script.write(end.toUtf8() + '\n');
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(m_dir.path()));
    }
    ~FakeHandler() { qputenv("PATH", m_path); }

    // The addresses it was given.
    QStringList opened() const
    {
        QFile file(m_dir.filePath(QStringLiteral("opened")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Where there is no handler at all.
    void remove() { QFile::remove(m_dir.filePath(QStringLiteral("xdg-open"))); }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

} // namespace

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

    // The handler's result is waited for: one that fails (ends with an error status, is killed, or is
    // not there) hands the number on to be called by hand, once; one that succeeds does not.
    void handlerResult_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("byHand");
        QTest::newRow("dialled") << "exit 0" << false;
        QTest::newRow("status 3") << "exit 3" << true;
        QTest::newRow("status 1 after a while") << "sleep 0.3; exit 1" << true;
        QTest::newRow("killed") << "kill -9 $$" << true;
        QTest::newRow("no handler") << "" << true;
    }
    void handlerResult()
    {
        QFETCH(QString, end);
        QFETCH(bool, byHand);
        FakeHandler handler(end);
        if (end.isEmpty())
            handler.remove();
        DesktopDialer dialer;
        QSignalSpy dialledByHand(&dialer, &Dialer::dialByHand);
        dialer.dial(QStringLiteral("138-0013 8000"));
        if (!end.isEmpty())
            QTRY_COMPARE(handler.opened(), QStringList{QStringLiteral("tel:13800138000")});
        if (byHand) {
            QTRY_COMPARE(dialledByHand.size(), 1);
            QCOMPARE(dialledByHand.at(0).at(0).toString(), QStringLiteral("138-0013 8000"));
        }
        QTest::qWait(500);
        QCOMPARE(dialledByHand.size(), byHand ? 1 : 0);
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
