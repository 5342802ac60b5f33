#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class QLocalSocket;

// The desktop client runs once per user. A second invocation with "--open-url URL" (a return
// address from the wallet) or "--notice FILE" (a pushed notice as JSON) hands its argument to the
// running client over a local socket and exits.
//
// The second invocation reads and checks the notice file itself and sends its content, so the
// running client never opens a path that someone else named. The socket lies in a folder that only
// this user can reach (see channelFolder()), never under a bare name in the shared temp folder; each
// side also checks that the process at the other end runs as this user.
//
// Wire format, one message per connection: 1 byte kind ('U' a URL, 'N' a notice), 4 bytes
// big-endian length (at most MaxPayload), then that many bytes of UTF-8 (the URL text, or the
// notice's JSON object). Anything else is dropped.
//
// A notice file holds a JSON object: a remote notice {"aps":{"badge":N},"push_data":"<JSON text>"}
// or an in-app message {"content":"<JSON text>"}.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MaxPayload = 256 * 1024;

    explicit InstanceChannel(const QString &serverName = defaultServerName(), QObject *parent = nullptr);
    ~InstanceChannel() override;

    // "<channel folder>/shop-client-<uid>", or an empty name when there is no channel folder (the
    // client then runs without hand-over).
    static QString defaultServerName();
    // The folder of the channel's socket: $XDG_RUNTIME_DIR when it is a real folder of this user
    // that no one else can enter; otherwise "run" in the client's own data folder, made (mode 0700)
    // or checked as such. Empty, with the reason in `error`, when neither passes.
    static QString channelFolder(QString *error = nullptr);

    // The return address given as "--open-url" text, when it is one the client takes: a valid
    // address (strictly parsed) with a scheme. A forwarded address passes the same check.
    static std::optional<QUrl> returnAddress(const QString &text);
    // The checked value of "--open-url" in the arguments; nothing when absent or malformed (logged).
    static std::optional<QUrl> openUrlArgument(const QStringList &arguments);

    // In a second invocation: when the arguments hold --open-url or --notice and a client answers
    // on the server name, sends them and answers true (this process should then exit). False when
    // there is nothing to forward, no client is running or the notice file cannot be read.
    static bool tryForward(const QStringList &arguments, const QString &serverName = defaultServerName());

    // Reads a notice file: its JSON object as a map, or nothing (error says why). Only a regular
    // file of at most MaxPayload bytes is read (a FIFO or a device is refused without waiting on
    // it). Numbers become qint64 when they are whole and fit, else double; null becomes an invalid
    // QVariant.
    static std::optional<QVariantMap> readNoticeFile(const QString &path, QString *error = nullptr);

    // The framed messages (for tests and for tryForward); the notice as its JSON object text.
    static QByteArray urlMessage(const QUrl &url);
    static QByteArray noticeMessage(const QByteArray &noticeJson);

    // In the running client: starts serving. A stale socket left by a crashed client is removed;
    // a name held by a live client fails (false), and so does an empty name (no channel folder).
    bool listen();
    // Whether a running client answers on the channel.
    static bool isRunning(const QString &serverName = defaultServerName());
    QString serverName() const { return m_name; }
    bool isListening() const;

signals:
    void openUrlRequested(const QUrl &url);
    void noticeReceived(const QVariantMap &notice);

private:
    void onNewConnection();
    void readFrom(QLocalSocket *socket);
    void handleMessage(char kind, const QByteArray &payload);

    QString m_name;
    QLocalServer m_server;
};
