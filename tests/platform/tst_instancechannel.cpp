#include "instancechannel.h"
#include "waituntil.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const QString appName = QStringLiteral("shop-client");

QByteArray rawMessage(char kind, quint32 declaredLength, const QByteArray &payload)
{
    QByteArray message(5, Qt::Uninitialized);
    message[0] = kind;
    qToBigEndian<quint32>(declaredLength, message.data() + 1);
    return message + payload;
}

QByteArray message(char kind, const QByteArray &payload)
{
    return rawMessage(kind, quint32(payload.size()), payload);
}

void sendRaw(const QString &name, const QByteArray &bytes)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    QVERIFY(socket.waitForConnected(3000));
    socket.write(bytes);
    QVERIFY(socket.waitForBytesWritten(3000));
    socket.disconnectFromServer();
}
} // namespace

class TestInstanceChannel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_name;
    std::unique_ptr<InstanceChannel> m_channel;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_name = m_dir.filePath(QStringLiteral("channel-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        m_channel = std::make_unique<InstanceChannel>(m_name);
        QVERIFY(m_channel->listen());
    }
    void cleanup() { m_channel.reset(); }

    void forwardsAnAddress()
    {
        QSignalSpy urls(m_channel.get(), &InstanceChannel::openUrlRequested);
        const QUrl back("comkelmorashopo2o://safepay/?resultStatus=9000&memo=%E5%8F%96%E6%B6%88");
        QVERIFY(
            InstanceChannel::tryForward({appName, "--open-url", back.toString(QUrl::FullyEncoded)}, m_name));
        QVERIFY(waitUntil([&] { return urls.size() == 1; }));
        QCOMPARE(urls.at(0).at(0).toUrl(), back);
        QVERIFY(InstanceChannel::tryForward({appName, "--open-url=" + back.toString(QUrl::FullyEncoded)},
                                            m_name));
        QVERIFY(waitUntil([&] { return urls.size() == 2; }));
    }

    void forwardsANotice_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QVariantMap>("notice");
        const QString confirm = QStringLiteral(
            R"({"action":"shop_confirm_order","app":"shop","platform":"all","data":{"order_id":"1024"}})");
        QTest::newRow("remote notice") << "notice_remote.json"
                                       << QVariantMap{{"aps", QVariantMap{{"alert", "您有订单已被接单"},
                                                                          {"badge", qlonglong(3)},
                                                                          {"sound", "default"}}},
                                                      {"push_data", confirm}};
        QTest::newRow("in-app message")
            << "notice_inapp.json"
            << QVariantMap{
                   {"content",
                    QStringLiteral(R"({"action":"message","app":"shop","platform":"ios",)"
                                   R"("data":{"message_id":7,"title":"通知","content":"<b>hi</b>"}})")}};
    }
    void forwardsANotice()
    {
        QFETCH(QString, file);
        QFETCH(QVariantMap, notice);
        const QString path = QStringLiteral(FIXTURE_DIR "/") + file;
        QCOMPARE(InstanceChannel::readNoticeFile(path), std::optional<QVariantMap>(notice));

        QSignalSpy notices(m_channel.get(), &InstanceChannel::noticeReceived);
        QSignalSpy urls(m_channel.get(), &InstanceChannel::openUrlRequested);
        QVERIFY(InstanceChannel::tryForward({appName, "--notice", path}, m_name));
        QVERIFY(waitUntil([&] { return notices.size() == 1; }));
        QCOMPARE(notices.at(0).at(0).toMap(), notice);
        QCOMPARE(urls.size(), 0);
    }

    // Nothing is forwarded (and the second invocation goes on as a client) in these cases.
    void nothingForwarded_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("serverRunning");
        QTest::newRow("no options") << QStringList{appName} << true;
        QTest::newRow("option without value") << QStringList{appName, "--open-url"} << true;
        QTest::newRow("no client running")
            << QStringList{appName, "--open-url", "comkelmorashopo2o://safepay/?resultStatus=9000"} << false;
        QTest::newRow("not an address") << QStringList{appName, "--open-url", "no scheme here"} << true;
        QTest::newRow("missing notice file")
            << QStringList{appName, "--notice", FIXTURE_DIR "/absent.json"} << true;
        QTest::newRow("broken notice file")
            << QStringList{appName, "--notice", FIXTURE_DIR "/notice_broken.json"} << true;
        QTest::newRow("notice not an object")
            << QStringList{appName, "--notice", FIXTURE_DIR "/notice_array.json"} << true;
    }
    void nothingForwarded()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, serverRunning);
        if (!serverRunning)
            m_channel.reset();
        QVERIFY(!InstanceChannel::tryForward(arguments, m_name));
        if (serverRunning) {
            QSignalSpy notices(m_channel.get(), &InstanceChannel::noticeReceived);
            QSignalSpy urls(m_channel.get(), &InstanceChannel::openUrlRequested);
            QTest::qWait(50);
            QCOMPARE(notices.size() + urls.size(), 0);
        }
    }

    // Malformed messages are dropped; the channel keeps serving.
    void malformedMessagesIgnored_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("unknown kind") << rawMessage('X', 3, "abc");
        QTest::newRow("too long") << rawMessage('U', InstanceChannel::MaxPayload + 1,
                                                "comkelmorashopo2o://x");
        QTest::newRow("cut short") << rawMessage('U', 100, "comkelmorashopo2o://safepay/");
        QTest::newRow("header only") << QByteArray("N\0\0", 3);
        QTest::newRow("invalid address") << message('U', "http://[::1");
        QTest::newRow("relative address") << message('U', "/etc/motd");
        QTest::newRow("empty address") << message('U', "");
        QTest::newRow("notice not JSON") << message('N', "{\"a\":1,}");
        QTest::newRow("notice not an object") << message('N', "[1]");
        QTest::newRow("notice with bad UTF-8") << message('N', "{\"a\":\"\xff\"}");
        QTest::newRow("file path as notice") << message('N', "/etc/passwd");
    }
    void malformedMessagesIgnored()
    {
        QFETCH(QByteArray, bytes);
        QSignalSpy notices(m_channel.get(), &InstanceChannel::noticeReceived);
        QSignalSpy urls(m_channel.get(), &InstanceChannel::openUrlRequested);
        sendRaw(m_name, bytes);
        QTest::qWait(100);
        QCOMPARE(notices.size() + urls.size(), 0);

        sendRaw(m_name, InstanceChannel::urlMessage(QUrl("comkelmorashopo2o://safepay/?resultStatus=6001")));
        QVERIFY(waitUntil([&] { return urls.size() == 1; }));
        QCOMPARE(notices.size(), 0);
    }

    void socketIsForTheUserOnly()
    {
        const QFileInfo info(m_name);
        QVERIFY(info.exists());
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(info.permissions() & others, QFileDevice::Permissions());
        QVERIFY(
            InstanceChannel::defaultServerName().endsWith(QStringLiteral("shop-client-%1").arg(::getuid())));
    }

    // A socket left behind by a crashed client is taken over; a live client keeps its name.
    void staleAndLiveServers()
    {
        const QString stale = m_dir.filePath("stale");
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = stale.toLocal8Bit();
        QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd); // the file stays, nobody listens

        QVERIFY(!InstanceChannel::isRunning(stale));
        InstanceChannel takeover(stale);
        QVERIFY(takeover.listen());
        QVERIFY(InstanceChannel::isRunning(stale));
        QSignalSpy urls(&takeover, &InstanceChannel::openUrlRequested);
        QVERIFY(InstanceChannel::tryForward(
            {appName, "--open-url", "comkelmorashopo2o://safepay/?resultStatus=1"}, stale));
        QVERIFY(waitUntil([&] { return urls.size() == 1; }));

        InstanceChannel second(m_name);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("another client is running"));
        QVERIFY(!second.listen());
        QSignalSpy firstUrls(m_channel.get(), &InstanceChannel::openUrlRequested);
        QVERIFY(InstanceChannel::tryForward(
            {appName, "--open-url", "comkelmorashopo2o://safepay/?resultStatus=2"}, m_name));
        QVERIFY(waitUntil([&] { return firstUrls.size() == 1; }));
    }
};

QTEST_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
