/*
 * Tests the single-instance channel, which passes a second invocation's "--open-url" address or
 * "--notice" file contents to a first invocation over a local socket. Each message is one kind
 * byte, a big-endian 32-bit length, then the payload. init() gives every test, and every data row,
 * a fresh listening channel on a socket named after the row's data tag inside a temporary folder,
 * and cleanup() destroys it. The helpers build raw messages, send bytes through a plain
 * QLocalSocket, run code in a forked process as the user Nobody, and change an environment
 * variable for one scope. Later tests check where the default socket lives, which peers are
 * refused, and how stale and live sockets are handled.
 */
#include "instancechannel.h"
#include "waituntil.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace {
// Used as the program name, the first element of each argument list given to tryForward and
// openUrlArgument.
const QString appName = QStringLiteral("shop-client");

// Builds a message by hand with a declared length that need not match the payload, so tests can
// send lengths that are too long or cut short. For example, kind 'U', length 3 and payload "abc"
// give 'U', 00 00 00 03, "abc": 8 bytes.
QByteArray rawMessage(char kind, quint32 declaredLength, const QByteArray &payload)
{
    // Five header bytes, the kind and then four length bytes; leaving them uninitialized is enough
    // because the next two lines overwrite every one.
    QByteArray message(5, Qt::Uninitialized);
    message[0] = kind;
    // Written most significant byte first, directly after the kind byte.
    qToBigEndian<quint32>(declaredLength, message.data() + 1);
    return message + payload;
}

// A well-formed message, whose declared length is the payload's real size.
QByteArray message(char kind, const QByteArray &payload)
{
    return rawMessage(kind, quint32(payload.size()), payload);
}

// Connects as a new client, writes the bytes, waits until they are out and disconnects. A failing
// QVERIFY here returns only from this helper; the failure is still recorded against the calling
// test.
void sendRaw(const QString &name, const QByteArray &bytes)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    QVERIFY(socket.waitForConnected(3000));
    socket.write(bytes);
    QVERIFY(socket.waitForBytesWritten(3000));
    socket.disconnectFromServer();
}
// The user and group id the forked children switch to; peerOfAnotherUserIsRefused expects the
// refusal warning to name this id.
constexpr uid_t Nobody = 65534;

// Runs `child` in a forked process as the user "nobody" (raw system calls only) and spins the event
// loop until it ends; its exit status, or -1.
int runAsNobody(const std::function<int()> &child)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Supplementary groups and the group id are dropped before the user id, because after
        // setuid the process can no longer change its groups. Exit status 90 marks a failed
        // switch, apart from the child's own result. _exit keeps the child from running the
        // parent's exit handlers and static destructors.
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(90);
        ::_exit(child());
    }
    if (pid < 0)
        return -1;
    int status = 0;
    // WNOHANG polling inside waitUntil keeps the parent's event loop turning, so the parent's
    // server can accept and handle the child's connection meanwhile. After 10 s the child is
    // killed and then reaped, so it does not stay behind as a zombie.
    if (!waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    // A child that did not exit normally, for example one ended by a signal, counts as -1, like a
    // timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds a Unix socket address for the raw system calls in the children. The copy is cut one byte
// short of sun_path, so the zero-initialised struct always keeps a terminating zero.
sockaddr_un socketAddress(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    memcpy(address.sun_path, native.constData(), qMin(size_t(native.size()), sizeof address.sun_path - 1));
    return address;
}

// Sets an environment variable for the life of the object (an empty value unsets it).
class ScopedEnvironment
{
public:
    // Records whether the variable was set, and its old value, before changing it, so the
    // destructor can tell a variable that was unset from one set to an empty value.
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        // Puts back the exact earlier state: a variable that was set, even to an empty value, is
        // restored, and one that was not set is removed.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // A borrowed pointer. Every caller here passes a string literal, which outlives the object.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};
} // namespace

// QtTest runs init() before and cleanup() after every test function and every data row, so each
// test starts with m_channel listening on m_name.
class TestInstanceChannel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The socket path for the current row. It differs per data tag, so one row never finds another
    // row's socket.
    QString m_name;
    std::unique_ptr<InstanceChannel> m_channel;

private slots:
    // The client's own data folder (a fall-back place of the channel) lies in the test's folder.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set once for all tests; channelFolder and plantedListenerReceivesNothing override it
        // only within their own scope.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    }
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The data tag "remote notice", for example, gives "channel-remote-notice": spaces become
        // dashes so the file name has none.
        m_name = m_dir.filePath(QStringLiteral("channel-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        m_channel = std::make_unique<InstanceChannel>(m_name);
        // If init() fails, QtTest does not run the test function for that row.
        QVERIFY(m_channel->listen());
    }
    void cleanup() { m_channel.reset(); }

    // Both argument forms, a separate value and "--open-url=value", must reach the running
    // channel. The address is passed fully encoded and must arrive equal to the original QUrl,
    // percent-encoded query included.
    void forwardsAnAddress()
    {
        QSignalSpy urls(m_channel.get(), &InstanceChannel::openUrlRequested);
        const QUrl back("comkelmorashopo2o://safepay/?resultStatus=9000&memo=%E5%8F%96%E6%B6%88");
        QVERIFY(
            InstanceChannel::tryForward({appName, "--open-url", back.toString(QUrl::FullyEncoded)}, m_name));
        // Delivery is asynchronous: the channel only handles the message once the event loop runs,
        // so the test waits instead of counting at once.
        QVERIFY(waitUntil([&] { return urls.size() == 1; }));
        QCOMPARE(urls.at(0).at(0).toUrl(), back);
        QVERIFY(InstanceChannel::tryForward({appName, "--open-url=" + back.toString(QUrl::FullyEncoded)},
                                            m_name));
        QVERIFY(waitUntil([&] { return urls.size() == 2; }));
    }

    // Each row pairs a fixture file with the map readNoticeFile must return. Numbers come back as
    // qlonglong, and JSON held inside a string value stays a string.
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
    // Checks readNoticeFile directly, then forwards the same file and expects exactly one
    // noticeReceived with the same map and no openUrlRequested.
    void forwardsANotice()
    {
        QFETCH(QString, file);
        QFETCH(QVariantMap, notice);
        // FIXTURE_DIR is a string literal macro, joined with "/" at compile time.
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
        // An option with nothing after it is treated like no option.
        QTest::newRow("option without value") << QStringList{appName, "--open-url"} << true;
        // The test destroys the channel first, so nothing listens and tryForward cannot connect.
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
    // A false result must also mean that a running channel received nothing. The 50 ms wait lets
    // any stray message be handled before both spies are checked.
    void nothingForwarded()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, serverRunning);
        // Destroying the channel leaves no listener on m_name.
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
        // One more than the largest allowed declared length is refused, even though only a short
        // payload follows.
        QTest::newRow("too long") << rawMessage('U', InstanceChannel::MaxPayload + 1,
                                                "comkelmorashopo2o://x");
        // Declares 100 bytes but sends fewer, and then the sender disconnects.
        QTest::newRow("cut short") << rawMessage('U', 100, "comkelmorashopo2o://safepay/");
        // Three bytes: a kind and only two of the four length bytes.
        QTest::newRow("header only") << QByteArray("N\0\0", 3);
        QTest::newRow("invalid address") << message('U', "http://[::1");
        // A URL without a scheme counts as relative and is dropped.
        QTest::newRow("relative address") << message('U', "/etc/motd");
        QTest::newRow("empty address") << message('U', "");
        QTest::newRow("notice not JSON") << message('N', "{\"a\":1,}");
        QTest::newRow("notice not an object") << message('N', "[1]");
        // A single 0xff byte, which is invalid UTF-8, inside an otherwise well-formed object.
        QTest::newRow("notice with bad UTF-8") << message('N', "{\"a\":\"\xff\"}");
        // A notice message carries JSON, not a path; a path as payload is not JSON and gives no
        // signal.
        QTest::newRow("file path as notice") << message('N', "/etc/passwd");
    }
    // After each bad message, a well-formed one must still give exactly one address and no notice,
    // which shows the server still accepts connections.
    void malformedMessagesIgnored()
    {
        QFETCH(QByteArray, bytes);
        QSignalSpy notices(m_channel.get(), &InstanceChannel::noticeReceived);
        QSignalSpy urls(m_channel.get(), &InstanceChannel::openUrlRequested);
        sendRaw(m_name, bytes);
        // A fixed 100 ms lets the bad message be read and refused; a signal arriving later than
        // that would not be seen, which limits every negative check here.
        QTest::qWait(100);
        QCOMPARE(notices.size() + urls.size(), 0);

        sendRaw(m_name, InstanceChannel::urlMessage(QUrl("comkelmorashopo2o://safepay/?resultStatus=6001")));
        QVERIFY(waitUntil([&] { return urls.size() == 1; }));
        QCOMPARE(notices.size(), 0);
    }

    // No group or other permission bit may be set on the socket file. The default name ends with
    // the real user id; for uid 1000 it ends in "shop-client-1000".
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

    // Only a regular file is read as a notice: a FIFO or a device would hold the second invocation
    // (and so the user) up in open() or read for ever.
    void noticeMustBeARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("device") << "device";
        QTest::newRow("folder") << "folder";
    }
    // A FIFO blocks open() until a writer appears, /dev/zero never ends, and a folder is not a
    // file. Either a "not a regular file" or a "cannot open" error is accepted.
    void noticeMustBeARegularFile()
    {
        QFETCH(QString, kind);
        QString path = m_dir.filePath(QStringLiteral("notice-") + kind);
        // Mode 0600, owner only, with nothing ever writing to it, so opening it for reading would
        // wait.
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == u"device")
            path = QStringLiteral("/dev/zero");
        else
            QVERIFY(QDir().mkpath(path));
        ::alarm(10); // a wait that never ends ends the test, as a failure
        QString error;
        // The alarm(0) right after cancels the pending signal, so it cannot end the process during
        // a later test.
        const auto notice = InstanceChannel::readNoticeFile(path, &error);
        ::alarm(0);
        QVERIFY(!notice);
        QVERIFY2(error.contains(QStringLiteral("not a regular file")) || error.contains("cannot open"),
                 qPrintable(error));
        // tryForward must warn about the unusable --notice file; ignoreMessage both silences that
        // warning and fails the test if it never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("--notice"));
        ::alarm(10);
        QVERIFY(!InstanceChannel::tryForward({appName, "--notice", path}, m_name));
        ::alarm(0);
    }

    // The first invocation takes "--open-url" only as the hand-over would take it from a second.
    void openUrlArgumentIsChecked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("url"); // empty: none taken
        const QString ret = QStringLiteral("comkelmorashopo2o://safepay/?resultStatus=9000&out_trade_no=sn-1");
        QTest::newRow("return address") << QStringList{appName, "--open-url", ret} << ret;
        QTest::newRow("with =") << QStringList{appName, "--open-url=" + ret} << ret;
        QTest::newRow("absent") << QStringList{appName} << "";
        QTest::newRow("no scheme") << QStringList{appName, "--open-url", "no scheme here"} << "";
        QTest::newRow("bad host") << QStringList{appName, "--open-url", "http://[::1"} << "";
        // A space inside the host part is refused.
        QTest::newRow("blank inside") << QStringList{appName, "--open-url", "comkelmorashopo2o://safe pay/"} << "";
        // The valid return address plus MaxPayload extra characters, so it is longer than a
        // message may carry.
        QTest::newRow("too long")
            << QStringList{appName, "--open-url", ret + QString(InstanceChannel::MaxPayload, u'x')} << "";
    }
    // Runs the first invocation's parsing and the hand-over on the same rows. Each refused value
    // that follows an option logs "not a valid address" once per call, so the warning is expected
    // once before each of the two calls.
    void openUrlArgumentIsChecked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, url);
        if (url.isEmpty() && arguments.size() > 1)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not a valid address"));
        const std::optional<QUrl> taken = InstanceChannel::openUrlArgument(arguments);
        QCOMPARE(taken.has_value(), !url.isEmpty());
        if (taken)
            QCOMPARE(*taken, QUrl(url));
        // The hand-over agrees: what the first invocation takes is forwarded, what it refuses is not.
        QSignalSpy urls(m_channel.get(), &InstanceChannel::openUrlRequested);
        if (url.isEmpty() && arguments.size() > 1)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not a valid address"));
        // tryForward's result must match whether openUrlArgument took a value, so both paths
        // accept the same addresses in every row.
        QCOMPARE(InstanceChannel::tryForward(arguments, m_name), taken.has_value());
        if (taken) {
            QVERIFY(waitUntil([&] { return urls.size() == 1; }));
            QCOMPARE(urls.at(0).at(0).toUrl(), *taken);
        }
    }

    // Where the channel lives: the user's runtime folder when it is really the user's alone, else a
    // folder of the client's own beside its data (made, or checked and closed to others), else
    // nowhere (no hand-over). Never a bare name, which resolves in the shared temp folder.
    void channelFolder_data()
    {
        QTest::addColumn<QString>("runtime"); // "", "private", "open", "other user", "link"
        QTest::addColumn<QString>("own");     // "", "open", "other user", "link"
        QTest::addColumn<QString>("chosen");  // "runtime", "own" or ""
        QTest::newRow("runtime folder") << "private" << "" << "runtime";
        QTest::newRow("no runtime folder") << "" << "" << "own";
        QTest::newRow("runtime folder open to others") << "open" << "" << "own";
        QTest::newRow("runtime folder of another user") << "other user" << "" << "own";
        QTest::newRow("runtime folder is a link") << "link" << "" << "own";
        // An own folder left at 0755 is still chosen; the mode check further down expects it to
        // end at 0700.
        QTest::newRow("own folder left open") << "" << "open" << "own";
        // An own folder that belongs to another user, or that is a link, is not used, and no
        // folder is chosen at all.
        QTest::newRow("own folder of another user") << "" << "other user" << "";
        QTest::newRow("own folder is a link") << "" << "link" << "";
    }
    // Builds a private home, points XDG_DATA_HOME into it and XDG_RUNTIME_DIR too (or unsets it
    // when that column is empty), prepares each folder as the row says, and compares the chosen
    // folder and the error text.
    void channelFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, own);
        QFETCH(QString, chosen);
        // Only chown to another user needs root; every other row runs as any user.
        if ((runtime == u"other user" || own == u"other user") && ::geteuid() != 0)
            QSKIP("making a folder of another user needs root");
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString runtimeDir = home.filePath("runtime");
        const QString dataHome = home.filePath("data");
        ScopedEnvironment xdgData("XDG_DATA_HOME", QFile::encodeName(dataHome));
        ScopedEnvironment xdgRuntime("XDG_RUNTIME_DIR", runtime.isEmpty() ? QByteArray()
                                                                          : QFile::encodeName(runtimeDir));
        // The own folder is "run" inside the application's local data location, which follows the
        // XDG_DATA_HOME set above; the next check makes sure it does.
        const QString ownDir = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                                   .filePath(QStringLiteral("run"));
        QVERIFY(ownDir.startsWith(dataHome));
        // Leaves the path absent for "", makes a 0700 folder elsewhere with a symbolic link at
        // path for "link", a 0700 folder owned by Nobody for "other user", 0755 for "open" and
        // 0700 otherwise. Returns false if any step fails.
        const auto prepare = [&home](const QString &how, const QString &path) {
            if (how.isEmpty())
                return true;
            if (how == u"link") {
                const QString target = home.filePath("elsewhere");
                // The link's target is itself private, so only the link can cause the refusal, not
                // the target's mode.
                return QDir().mkpath(target) && ::chmod(QFile::encodeName(target).constData(), 0700) == 0 &&
                       QDir().mkpath(QFileInfo(path).path()) && QFile::link(target, path);
            }
            if (!QDir().mkpath(path))
                return false;
            const QByteArray native = QFile::encodeName(path);
            if (how == u"other user")
                return ::chown(native.constData(), Nobody, Nobody) == 0 && ::chmod(native.constData(), 0700) == 0;
            return ::chmod(native.constData(), how == u"open" ? 0755 : 0700) == 0;
        };
        QVERIFY(prepare(runtime, runtimeDir));
        QVERIFY(prepare(own, ownDir));

        QString error;
        const QString folder = InstanceChannel::channelFolder(&error);
        const QString expected = chosen == u"runtime" ? runtimeDir : chosen == u"own" ? ownDir : QString();
        QCOMPARE(folder, expected);
        // An error text is set exactly when no folder is chosen.
        QCOMPARE(error.isEmpty(), !chosen.isEmpty());
        // With no folder there is no default name, listen fails with a warning that names the
        // reason, and a hand-over to the empty name sends nothing.
        if (folder.isEmpty()) {
            QVERIFY(InstanceChannel::defaultServerName().isEmpty());
            InstanceChannel unusable(InstanceChannel::defaultServerName());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(own == u"link"
                                                                      ? "no private folder.*is a symbolic link"
                                                                      : "no private folder.*belongs to user id"));
            QVERIFY(!unusable.listen());
            QVERIFY(!InstanceChannel::tryForward({appName, "--open-url", "comkelmorashopo2o://safepay/"},
                                                 InstanceChannel::defaultServerName()));
            return;
        }
        // lstat, not stat, so a folder that was a link would show as a link and fail the directory
        // check. The folder must end at mode 0700, so an own folder made at 0755 has been
        // tightened.
        struct stat info = {};
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(int(info.st_mode & 07777), 0700);
        QCOMPARE(InstanceChannel::defaultServerName(),
                 QDir(folder).filePath(QStringLiteral("shop-client-%1").arg(::getuid())));
    }

    // Without a usable runtime folder (none set, and a "runtime-<user>" folder in the temp folder
    // that another user made first), a listener that someone planted under the bare name in the
    // shared temp folder receives nothing, and the client starts and serves.
    void plantedListenerReceivesNothing()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString temp = home.filePath("tmp");
        QVERIFY(QDir().mkpath(temp));
        // 01777 is writable by everyone, with the sticky bit, like a shared temp folder.
        QCOMPARE(::chmod(QFile::encodeName(temp).constData(), 01777), 0);
        ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temp));
        ScopedEnvironment xdgRuntime("XDG_RUNTIME_DIR", QByteArray());
        ScopedEnvironment xdgData("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
        // As root, a "runtime-<name>" folder owned by Nobody is made first in the temp folder, so
        // that place is taken by another user as well; without root this step is skipped.
        if (::geteuid() == 0) {
            const QString taken = QDir(temp).filePath("runtime-" + QString::fromLocal8Bit(::getpwuid(0)->pw_name));
            QVERIFY(QDir().mkpath(taken));
            QCOMPARE(::chown(QFile::encodeName(taken).constData(), Nobody, Nobody), 0);
        }

        QLocalServer planted;
        // The planted server takes the bare name, which QLocalServer resolves inside TMPDIR, as
        // the next line confirms.
        QVERIFY(planted.listen(QStringLiteral("shop-client-%1").arg(::getuid())));
        QVERIFY(planted.fullServerName().startsWith(temp));

        const QString name = InstanceChannel::defaultServerName();
        QVERIFY(!name.isEmpty());
        // The default name must resolve somewhere other than the shared temp folder.
        QVERIFY(!name.startsWith(temp));
        const QStringList handOver{appName, "--open-url",
                                   "comkelmorashopo2o://safepay/?resultStatus=9000&out_trade_no=sn-1"};
        // A second invocation finds no client, and the first one starts.
        QVERIFY(!InstanceChannel::tryForward(handOver));
        QVERIFY(!InstanceChannel::isRunning());
        InstanceChannel client;
        QVERIFY(client.listen());
        QSignalSpy urls(&client, &InstanceChannel::openUrlRequested);
        QVERIFY(InstanceChannel::tryForward(handOver));
        QVERIFY(waitUntil([&] { return urls.size() == 1; }));
        // Lets any connection to the planted server be registered before checking that none came.
        QCoreApplication::processEvents();
        QVERIFY(!planted.hasPendingConnections());
    }

    // The process at the other end must run as this user: the client drops a connection from
    // another user, and a second invocation sends nothing to a listener of another user.
    void peerOfAnotherUserIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("running a peer as another user needs root");
        // Mode 0777, so Nobody can create sockets in the folder and connect to them.
        QTemporaryDir open;
        QVERIFY(open.isValid());
        QCOMPARE(::chmod(QFile::encodeName(open.path()).constData(), 0777), 0);

        // Another user connects to the client (its socket opened to everyone for the test).
        const QString name = open.filePath("client");
        InstanceChannel client(name);
        QVERIFY(client.listen());
        // A 0666 socket lets Nobody connect at all, so the refusal must come from checking the
        // peer's user, not from file permissions.
        QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0666), 0);
        QSignalSpy urls(&client, &InstanceChannel::openUrlRequested);
        const QByteArray forged = InstanceChannel::urlMessage(
            QUrl("comkelmorashopo2o://safepay/?resultStatus=9000&out_trade_no=forged"));
        // Set before the child runs, because the parent logs the warning while its event loop
        // handles the connection during runAsNobody.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused a channel peer running as user id 65534"));
        // The child returns 0 when its whole write went out, 2 when socket or connect fails, and 3
        // on a short write.
        const int sent = runAsNobody([&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un address = socketAddress(name);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                return 2;
            const bool written = ::write(fd, forged.constData(), size_t(forged.size())) == forged.size();
            ::close(fd);
            return written ? 0 : 3;
        });
        QCOMPARE(sent, 0);
        QTest::qWait(200);
        // The address Nobody sent gave no signal, yet a forward from this user still works
        // afterwards.
        QCOMPARE(urls.size(), 0);
        QVERIFY(InstanceChannel::tryForward({appName, "--open-url", "comkelmorashopo2o://safepay/"}, name));
        QVERIFY(waitUntil([&] { return urls.size() == 1; }));

        // Another user listens where a second invocation looks: the address is not sent.
        const QString foreign = open.filePath("foreign");
        // The child creates this file once it listens, so the parent knows when it may forward.
        const QString ready = open.filePath("ready");
        const QByteArray readyPath = QFile::encodeName(ready);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused a channel peer running as user id 65534"));
        // Forked here rather than through runAsNobody, because the parent must call tryForward
        // while the child waits.
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                ::_exit(90);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un address = socketAddress(foreign);
            // Opens the socket file to everyone, so the parent can connect and reach the user
            // check.
            if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
                ::chmod(address.sun_path, 0666) != 0 || ::listen(fd, 1) != 0)
                ::_exit(2);
            ::close(::open(readyPath.constData(), O_CREAT | O_WRONLY, 0644));
            // Waits up to 5 s for a connection and exits with 3 if none comes.
            pollfd waiting{fd, POLLIN, 0};
            if (::poll(&waiting, 1, 5000) != 1)
                ::_exit(3); // nobody came
            const int peer = ::accept(fd, nullptr, nullptr);
            char byte = 0;
            pollfd reading{peer, POLLIN, 0};
            // Exits 1 if any byte arrives within 1 s and 0 if none, so status 0 means the child
            // was connected and received nothing.
            const bool got = ::poll(&reading, 1, 1000) == 1 && ::read(peer, &byte, 1) == 1;
            ::_exit(got ? 1 : 0);
        }
        QVERIFY(pid > 0);
        QVERIFY(waitUntil([&] { return QFile::exists(ready); }, 5000));
        // tryForward must connect, see that the listener runs as another user, warn and return
        // false without sending the address.
        QVERIFY(!InstanceChannel::tryForward(
            {appName, "--open-url", "comkelmorashopo2o://safepay/?resultStatus=9000&out_trade_no=sn-1"}, foreign));
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0); // connected, and received nothing
    }

    // A socket left behind by a crashed client is taken over; a live client keeps its name.
    void staleAndLiveServers()
    {
        // A socket file made with a raw bind whose descriptor is then closed: the file stays, but
        // connecting to it is refused, as with a socket left by a client that crashed.
        const QString stale = m_dir.filePath("stale");
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = stale.toLocal8Bit();
        // The path must fit together with its terminating zero.
        QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd); // the file stays, nobody listens

        // isRunning reports false for a socket file that nobody listens on, and listen takes that
        // name over.
        QVERIFY(!InstanceChannel::isRunning(stale));
        InstanceChannel takeover(stale);
        QVERIFY(takeover.listen());
        QVERIFY(InstanceChannel::isRunning(stale));
        QSignalSpy urls(&takeover, &InstanceChannel::openUrlRequested);
        QVERIFY(InstanceChannel::tryForward(
            {appName, "--open-url", "comkelmorashopo2o://safepay/?resultStatus=1"}, stale));
        QVERIFY(waitUntil([&] { return urls.size() == 1; }));

        // A second channel on a name a live channel holds must fail and warn, while the first one
        // keeps receiving.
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
