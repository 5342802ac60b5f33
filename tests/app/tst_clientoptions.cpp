// The client's executable asked for its options: it lists them and exits, before it makes a window
// or looks for a running client to hand anything to.

#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestClientOptions : public QObject
{
    Q_OBJECT

private slots:
    void helpListsTheOptions_data();
    void helpListsTheOptions();
};

void TestClientOptions::helpListsTheOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM of the client
    const QString address = QStringLiteral("comkelmorashopo2o://safepay/?resultStatus=9000");
    QTest::newRow("--help") << QStringList{"--help"} << "offscreen";
    QTest::newRow("-h") << QStringList{"-h"} << "offscreen";
    QTest::newRow("--help after an address") << QStringList{"--open-url", address, "--help"} << "offscreen";
    QTest::newRow("--help before a notice") << QStringList{"--help", "--notice", "NOTICE"} << "offscreen";
    QTest::newRow("--help after a settings file")
        << QStringList{"--config", "/nonexistent/shop.conf", "--help"} << "offscreen";
    // A client that made its application here would stop at once: Qt finds no such platform.
    QTest::newRow("--help where no window can open") << QStringList{"--help"} << "no-such-platform";
}

// A running client listens on the channel where the program looks for one: the program neither
// hands anything over nor even asks whether a client runs (no connection at all).
void TestClientOptions::helpListsTheOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QTemporaryDir runtime; // mode 0700: a runtime folder the channel takes
    QVERIFY(runtime.isValid());
    const QString notice = runtime.filePath(QStringLiteral("notice.json"));
    QFile file(notice);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"content":"{\"action\":\"order\"}"})");
    file.close();
    arguments.replaceInStrings(QStringLiteral("NOTICE"), notice);

    QLocalServer running;
    running.setSocketOptions(QLocalServer::UserAccessOption);
    QVERIFY(running.listen(runtime.filePath(QStringLiteral("shop-client-%1").arg(::getuid()))));

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), runtime.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    client.setProcessEnvironment(env);
    client.start(QStringLiteral(BINARY_ROOT "/src/shop-client"), arguments);
    if (!client.waitForFinished(60000)) {
        client.kill();
        client.waitForFinished();
        QFAIL("the client started instead of listing its options");
    }
    QVERIFY2(!running.waitForNewConnection(200), "the client reached for the running one");
    const QString out = QString::fromUtf8(client.readAllStandardOutput());
    const QString err = QString::fromUtf8(client.readAllStandardError());
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QVERIFY2(client.exitCode() == 0, qPrintable(err));
    QVERIFY2(out.startsWith(QStringLiteral("Usage: shop-client [options]\n")), qPrintable(out));
    for (const char *option : {"--config FILE", "--device IDIOM:WxH", "--open-url URL", "--notice FILE",
                               "-h, --help", "$SHOP_CONFIG", "$SHOP_DEVICE"})
        QVERIFY2(out.contains(QLatin1String(option)), option);
}

QTEST_GUILESS_MAIN(TestClientOptions)
#include "tst_clientoptions.moc"
