// The screenshot program and the client: the client's executable has no screenshot mode (no option
// that signs in with a password from its command line), and the screenshot program takes the
// password only from a file or the environment.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void clientHasNoScreenshotMode_data();
    void clientHasNoScreenshotMode();
    void passwordOnlyFromFileOrEnvironment_data();
    void passwordOnlyFromFileOrEnvironment();
};

void TestScreenshots::clientHasNoScreenshotMode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("sign-in option") << QByteArray("--auto-sign-in");
    QTest::newRow("folder option") << QByteArray("--screenshot-dir");
    QTest::newRow("switch") << QByteArray("SHOP_SCREENSHOT");
}

void TestScreenshots::clientHasNoScreenshotMode()
{
    QFETCH(QByteArray, text);
    QFile client(QStringLiteral(BINARY_ROOT "/src/shop-client"));
    QVERIFY2(client.open(QIODevice::ReadOnly), qPrintable(client.fileName()));
    QVERIFY(!client.readAll().contains(text));
}

void TestScreenshots::passwordOnlyFromFileOrEnvironment_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment"); // SHOP_DEMO_PASSWORD, or none when empty
    QTest::addColumn<QString>("refusal");     // in the program's message
    QTest::newRow("on the command line") << QStringList{"--password", "secret"} << "" << "no password";
    QTest::newRow("sign-in option") << QStringList{"--auto-sign-in", "13800000000:secret"} << "" << "no password";
    QTest::newRow("unreadable file") << QStringList{"--password-file", "/nonexistent/password"} << "secret"
                                     << "no password";
}

// Each refusal comes before the program opens a window or asks the service anything.
void TestScreenshots::passwordOnlyFromFileOrEnvironment()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(QString, refusal);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("SHOP_DEMO_PASSWORD"));
    if (!environment.isEmpty())
        env.insert(QStringLiteral("SHOP_DEMO_PASSWORD"), environment);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(BINARY_ROOT "/tools/shop-screenshots"),
                  QStringList{"--out", out.path(), "--phone", "13800000000"} + arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(QString::fromUtf8(program.readAllStandardError()).contains(refusal),
             qPrintable(program.errorString()));
    QVERIFY(QDir(out.path()).isEmpty());
}

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
