// The shop-sandbox executable: starts on a free port, says where, answers, stops cleanly.

#include "sandboxtestclient.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The processor time a process has used so far, in seconds (from /proc).
double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // After "pid (name) ": state is field 3, user time field 14 and system time field 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

} // namespace

class TestSandboxProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startCallStop();
    void settingsFileAndDatabaseFile();
    void outOfFileDescriptors();

private:
    // Starts the executable and reads its port from the "listening on" line; 0 when it did not start.
    quint16 launch(QProcess &process, const QStringList &arguments, QString *output);
    void stop(QProcess &process);
};

void TestSandboxProcess::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    Config::setCurrent(Config::defaults());
}

quint16 TestSandboxProcess::launch(QProcess &process, const QStringList &arguments, QString *output)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("SHOP_CONFIG"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(SANDBOX_EXE), arguments);
    if (!process.waitForStarted())
        return 0;
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    quint16 port = 0;
    waitUntil([&] {
        *output += QString::fromLocal8Bit(process.readAllStandardOutput());
        const QRegularExpressionMatch m = listening.match(*output);
        if (m.hasMatch())
            port = quint16(m.captured(1).toUInt());
        return port != 0 || process.state() == QProcess::NotRunning;
    });
    return port;
}

void TestSandboxProcess::stop(QProcess &process)
{
    process.terminate();
    QVERIFY(process.waitForFinished(15000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestSandboxProcess::startCallStop()
{
    QProcess process;
    QString output;
    const quint16 port = launch(process, {QStringLiteral("--port"), QStringLiteral("0")}, &output);
    QVERIFY2(port != 0, qPrintable(output + QString::fromLocal8Bit(process.readAllStandardError())));
    QVERIFY(output.contains(
        QStringLiteral("demo shop: phone %1, password %2").arg(SandboxService::DemoPhone, DemoPassword)));

    SandboxClient client(port);
    QVERIFY(client.signIn(SandboxService::DemoPhone));
    QCOMPARE(client.callAs(QStringLiteral("shop.get")).data()["shop_phone"].toString(),
             SandboxService::DemoPhone);
    QCOMPARE(client.get(QStringLiteral("/sim/state")).status, 404);

    // The SMS code goes to the log.
    const ServiceReply image = client.call(QStringLiteral("captcha.image"),
                                           {{QStringLiteral("width"), QStringLiteral("60.000000")},
                                            {QStringLiteral("height"), QStringLiteral("30.000000")}});
    QCOMPARE(image.errcode(), qint64(10000));

    stop(process);
}

void TestSandboxProcess::settingsFileAndDatabaseFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString settings = dir.filePath(QStringLiteral("shop.conf"));
    {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[service]\napp_key=11112222333344445555666677778888\n"
                   "[sandbox]\ndemo_password=opensesame8\n");
    }
    const QString database = dir.filePath(QStringLiteral("sandbox.db"));
    const QStringList arguments = {QStringLiteral("--port"),   QStringLiteral("0"),
                                   QStringLiteral("--config"), settings,
                                   QStringLiteral("--db"),     database};

    Config config = Config::defaults();
    config.appKey = QStringLiteral("11112222333344445555666677778888");
    Config::setCurrent(config);
    const auto restore = qScopeGuard([] { Config::setCurrent(Config::defaults()); });

    for (int run = 0; run < 2; ++run) {
        QProcess process;
        QString output;
        const quint16 port = launch(process, arguments, &output);
        QVERIFY2(port != 0, qPrintable(output + QString::fromLocal8Bit(process.readAllStandardError())));
        SandboxClient client(port);
        QVERIFY(client.signIn(SandboxService::DemoPhone, QStringLiteral("opensesame8")));
        const ServiceReply messages = client.callAs(QStringLiteral("message.get_list"),
                                                    {{QStringLiteral("page_no"), QStringLiteral("1")}});
        QCOMPARE(messages.errcode(), qint64(10000));
        const qint64 total = messages.data()["total"].intReading();
        QVERIFY(total > 40);
        if (run == 0) {
            const ServiceReply withdrawn = client.callAs(
                QStringLiteral("balance.withdraw"), {{QStringLiteral("amount"), QStringLiteral("1.00")},
                                                     {QStringLiteral("owner_id"), QStringLiteral("1001")}});
            QCOMPARE(withdrawn.errcode(), qint64(10000));
        }
        // The withdrawal made in the first run is still held in the second.
        QCOMPARE(client.callAs(QStringLiteral("shop.get")).data()["frozen_balance"].toString(),
                 QStringLiteral("1.00"));
        // The default client key is refused: the file's key is the one in force.
        Config::setCurrent(Config::defaults());
        QCOMPARE(client.call(QStringLiteral("shop.get_type")).errcode(), qint64(10002));
        Config::setCurrent(config);
        stop(process);
        // The demo data is written once; the second run finds the same messages.
        if (run == 1)
            QCOMPARE(total, qint64(44));
    }
}

void TestSandboxProcess::outOfFileDescriptors()
{
    QProcess process;
    process.setChildProcessModifier([] {
        const rlimit limit{40, 40};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    QString output;
    const quint16 port = launch(process, {QStringLiteral("--port"), QStringLiteral("0")}, &output);
    QVERIFY2(port != 0, qPrintable(output + QString::fromLocal8Bit(process.readAllStandardError())));

    // A first call empties the listening queue once. From then on the toolkit's accept no longer
    // reports running out of descriptors, and the sandbox has to see it coming on its own.
    SandboxClient first(port);
    QCOMPARE(first.call(QStringLiteral("shop.get_type")).errcode(), qint64(10000));

    // More connections than the sandbox has descriptors for: the rest wait in the listening queue.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 60; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    QVERIFY(waitUntil([&] {
        return std::all_of(sockets.begin(), sockets.end(), [](const auto &socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        });
    }));
    QVERIFY(waitUntil([&] {
        output += QString::fromLocal8Bit(process.readAllStandardOutput());
        return output.contains(QStringLiteral("cannot accept a connection"));
    }));
    // Out of descriptors it waits between tries instead of spinning on the listening socket.
    const double before = cpuSeconds(process.processId());
    QTest::qWait(1000);
    const double used = cpuSeconds(process.processId()) - before;
    QVERIFY(before >= 0);
    QVERIFY2(used < 0.5, qPrintable(QStringLiteral("%1 s of processor time in one second").arg(used)));

    // Once connections end, it accepts again (a new client, on a connection of its own).
    sockets.clear();
    SandboxClient client(port);
    QCOMPARE(client.call(QStringLiteral("shop.get_type")).errcode(), qint64(10000));
    stop(process);
}

QTEST_MAIN(TestSandboxProcess)
#include "tst_sandboxprocess.moc"
