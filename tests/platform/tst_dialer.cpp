/*
 * Checks DesktopDialer. dial() turns an accepted phone number into a tel: address without blanks
 * or dashes and starts a handler process with it; a refused number is only logged. When the
 * handler fails, the dialer emits dialByHand with the number as typed. FakeHandler puts a lone
 * xdg-open script on PATH for one slot, so no real desktop handler runs, and the script records
 * each address in a file beside it. handlersEnded waits until the dialer has no child QProcess
 * left, so outcomes are read only after every handler has finished.
 */
#include "dialer.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The desktop's handler of addresses for one test: an "xdg-open" alone on PATH that notes the
// address it was given and then runs the shell lines given (its end). Empty lines: no handler.
class FakeHandler
{
public:
    explicit FakeHandler(const QString &end, const QByteArray &interpreter = "/bin/sh")
        : m_path(qgetenv("PATH"))
    {
        // PATH becomes the temporary directory alone, so only this script is found as xdg-open;
        // the destructor restores the old PATH.
        qputenv("PATH", QFile::encodeName(m_dir.path()));
        // An empty end writes no script, which is the no-handler case.
        if (end.isEmpty())
            return;
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!" + interpreter +
                         "\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$1\" >> \"${0%/*}/opened\"\n");
            script.write(end.toUtf8() + '\n');
            script.close();
            // Made executable for the owner so the dialer can start it; with an interpreter that
            // doesn't exist, the start fails.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    ~FakeHandler() { qputenv("PATH", m_path); }

    // The addresses it was given.
    QStringList opened() const
    {
        QFile file(m_dir.filePath(QStringLiteral("opened")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // One address per line; a missing file means nothing was opened.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

// Waits until the dialer's handlers have ended and it has taken their results.
bool handlersEnded(const Dialer &dialer)
{
    // Relies on handler processes being children of the dialer: none left means all have ended;
    // gives up after 5 seconds.
    return QTest::qWaitFor([&dialer] { return dialer.findChildren<QProcess *>().isEmpty(); }, 5000);
}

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
        // 32 characters is the longest number accepted; 33 is refused.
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
        FakeHandler handler(QStringLiteral("exit 0"));
        DesktopDialer dialer;
        // Neither case may call for dialling by hand: accepted numbers reach a handler that exits
        // 0, and refused ones never reach a handler.
        QSignalSpy byHand(&dialer, &Dialer::dialByHand);
        // A refused number logs a warning; ignoreMessage makes a missing warning fail the row.
        if (!dialled)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused to dial"));
        QCOMPARE(dialer.dial(number), dialled);
        // isDialable gives the same answer as dial on every row.
        QCOMPARE(Dialer::isDialable(number), dialled);
        QVERIFY(handlersEnded(dialer));
        QCOMPARE(handler.opened(), dialled ? QStringList{url} : QStringList());
        QVERIFY(byHand.isEmpty());
    }

    // The handler's result is waited for: one that fails (ends with an error status, is killed,
    // cannot start, or is not there) hands the number on to be called by hand, once; one that
    // succeeds does not.
    void handlerResult_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QByteArray>("interpreter");
        QTest::addColumn<bool>("started"); // what dial() answers
        QTest::addColumn<bool>("byHand");
        QTest::newRow("dialled") << "exit 0" << QByteArray("/bin/sh") << true << false;
        QTest::newRow("status 3") << "exit 3" << QByteArray("/bin/sh") << true << true;
        QTest::newRow("status 1 after a while")
            << "sleep 0.3; exit 1" << QByteArray("/bin/sh") << true << true;
        QTest::newRow("killed") << "kill -9 $$" << QByteArray("/bin/sh") << true << true;
        // The script is there but its interpreter isn't, so the start fails; dial() still answers
        // true, and the failure comes later as dialByHand.
        QTest::newRow("cannot start") << "exit 0" << QByteArray("/nonexistent/sh") << true << true;
        // No xdg-open on PATH: dial() answers false and still hands the number on to be called by
        // hand.
        QTest::newRow("no handler") << "" << QByteArray() << false << true;
    }
    void handlerResult()
    {
        QFETCH(QString, end);
        QFETCH(QByteArray, interpreter);
        QFETCH(bool, started);
        QFETCH(bool, byHand);
        FakeHandler handler(end, interpreter);
        DesktopDialer dialer;
        QSignalSpy dialledByHand(&dialer, &Dialer::dialByHand);
        QCOMPARE(dialer.dial(QStringLiteral("138-0013 8000")), started);
        QVERIFY(handlersEnded(dialer));
        // Only a script run by /bin/sh records its address, which has lost the blanks and dash.
        if (started && interpreter == "/bin/sh")
            QCOMPARE(handler.opened(), QStringList{QStringLiteral("tel:13800138000")});
        QCOMPARE(dialledByHand.size(), byHand ? 1 : 0);
        if (byHand)
            QCOMPARE(dialledByHand.at(0).at(0).toString(), QStringLiteral("138-0013 8000"));
    }

    // A handler given with leading arguments gets the address after them; two dials at once are
    // told apart.
    void handlerGiven()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("args"));
        // The given command comes first and the address is appended after it, so sh runs the
        // script with $0 as the log path and $1 as the address; it exits non-zero for any address
        // but tel:110.
        DesktopDialer dialer(
            {QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("printf '%s %s\\n' \"$0\" \"$1\" >> \"$0\"; [ \"$1\" = tel:110 ]"), log});
        QSignalSpy byHand(&dialer, &Dialer::dialByHand);
        QVERIFY(dialer.dial(QStringLiteral("110")));
        // The two handlers run at the same time and may finish in either order, hence the sort
        // below.
        QVERIFY(dialer.dial(QStringLiteral("120")));
        QVERIFY(handlersEnded(dialer));
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.sort();
        QCOMPARE(lines, (QStringList{log + QStringLiteral(" tel:110"), log + QStringLiteral(" tel:120")}));
        // Only the 120 handler fails, and its own number is the one handed on, so the two running
        // handlers are told apart.
        QCOMPARE(byHand.size(), 1);
        QCOMPARE(byHand.at(0).at(0).toString(), QStringLiteral("120"));
    }
};

QTEST_MAIN(TestDialer)
#include "tst_dialer.moc"
