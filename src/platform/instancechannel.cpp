/*
 * Lets a second launch of the client hand a return address or a notice to the client already
 * running, over a local socket in a private folder. The running client calls listen(). A new
 * launch calls tryForward(), which reads --open-url and --notice, frames each as a one-byte kind,
 * a four-byte big-endian length and the payload, and sends each one over its own connection. Both
 * ends refuse a peer that runs as another user. The listener takes one framed message from each
 * connection, disconnects, checks the payload again, and emits openUrlRequested() or
 * noticeReceived().
 */
#include "instancechannel.h"

#include "privatefolder.h"
#include "qvjsonutility.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcChannel, "shop.platform.channel")

namespace {
constexpr char KindUrl = 'U';
constexpr char KindNotice = 'N';
// The header is one kind byte followed by a 32-bit length.
constexpr int HeaderSize = 5;
constexpr int ForwardTimeoutMs = 3000;
constexpr int IdleTimeoutMs = 5000;
// Marks a socket whose single message has been taken or refused, so that later readyRead calls
// ignore it.
const char doneProperty[] = "shopChannelDone";

QVariant toVariant(const JsonValue &value)
{
    switch (value.type()) {
    case JsonValue::Type::Undefined:
    case JsonValue::Type::Null:
        return {};
    case JsonValue::Type::Bool:
        return value.toBool();
    // Integers that fit a qlonglong stay integers; for example, "42" gives 42, while "4.5" or
    // "1e30" gives a double.
    case JsonValue::Type::Number: {
        const QString text = value.numberText();
        bool ok = false;
        const qlonglong whole = text.toLongLong(&ok);
        if (ok)
            return whole;
        return text.toDouble();
    }
    case JsonValue::Type::String:
        return value.toString();
    case JsonValue::Type::Array: {
        QVariantList list;
        for (const JsonValue &element : value.toArray())
            list.append(toVariant(element));
        return list;
    }
    case JsonValue::Type::Object: {
        QVariantMap map;
        for (const auto &[key, member] : value.toObject())
            map.insert(key, toVariant(member));
        return map;
    }
    }
    return {};
}

// The notice's JSON object, or nothing when the text is not one.
std::optional<JsonValue> parseNotice(const QByteArray &text)
{
    auto json = QvJsonUtility::jsonValueFromUtf8(text);
    if (!json || !json->isObject())
        return std::nullopt;
    return json;
}

QByteArray frame(char kind, const QByteArray &payload)
{
    QByteArray message(HeaderSize, Qt::Uninitialized);
    message[0] = kind;
    // For example, a 300-byte address payload gets the header 'U', 00 00 01 2C.
    qToBigEndian<quint32>(quint32(payload.size()), message.data() + 1);
    return message + payload;
}

// Whether the process at the other end of a connected local socket runs as this user (the kernel's
// record of it, taken when the connection was made).
bool peerIsThisUser(const QLocalSocket &socket)
{
    // SO_PEERCRED gives the peer's credentials as the kernel recorded them when the connection was
    // made.
    ucred peer{};
    socklen_t size = sizeof peer;
    const qintptr fd = socket.socketDescriptor();
    // A failure to read the credentials is treated the same as a different user.
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        qCWarning(lcChannel) << "cannot tell who is at the other end of the channel";
        return false;
    }
    if (peer.uid != ::geteuid()) {
        qCWarning(lcChannel) << "refused a channel peer running as user id" << peer.uid;
        return false;
    }
    return true;
}

// The value of "--name VALUE" or "--name=VALUE", if present.
std::optional<QString> option(const QStringList &arguments, const QString &name)
{
    // Index 0, the program name, is skipped. A name given as the last argument, with no value
    // after it, does not match; "--name=" gives an empty value.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == name && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (argument.startsWith(name + QLatin1Char('=')))
            return argument.mid(name.size() + 1);
    }
    return std::nullopt;
}

std::optional<QByteArray> readNoticeText(const QString &path, QString *error)
{
    const auto refuse = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // Opened without waiting (a FIFO would hold the process up in open() until a writer came), then
    // taken only when it is a regular file of a bounded size (a device never ends).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(QStringLiteral("cannot open the notice file: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
    QFile file;
    // On success, QFile closes the descriptor itself; on failure, the descriptor is closed by hand
    // here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(QStringLiteral("cannot open the notice file: %1").arg(file.errorString()));
    }
    struct stat info;
    // A FIFO or a device opens without blocking but is refused here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return refuse(QStringLiteral("the notice file is not a regular file"));
    // The size is checked before reading and again on the bytes actually read, because the file
    // can grow in between.
    if (info.st_size > InstanceChannel::MaxPayload)
        return refuse(QStringLiteral("the notice file is too large"));
    // Reading one byte more than the limit shows whether there was more than MaxPayload to read.
    const QByteArray text = file.read(InstanceChannel::MaxPayload + 1);
    if (text.size() > InstanceChannel::MaxPayload) {
        if (error)
            *error = QStringLiteral("the notice file is too large");
        return std::nullopt;
    }
    const auto json = parseNotice(text);
    if (!json) {
        if (error)
            *error = QStringLiteral("the notice file does not hold a JSON object");
        return std::nullopt;
    }
    // The notice is serialised again from the parsed JSON, so the text forwarded is what
    // parseNotice() accepted, not the file's raw bytes.
    return QvJsonUtility::jsonValueFromObject(*json).value_or(QString()).toUtf8();
}
} // namespace

InstanceChannel::InstanceChannel(const QString &serverName, QObject *parent)
    : QObject(parent), m_name(serverName)
{
    // UserAccessOption restricts the socket file to the user who owns it.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
}

InstanceChannel::~InstanceChannel()
{
    m_server.close();
}

QString InstanceChannel::channelFolder(QString *error)
{
    QString reasons;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        QString why;
        // The runtime folder is used only if its path is absolute and PrivateFolder::check()
        // accepts it; otherwise the reason is kept for the error message.
        if (QDir::isAbsolutePath(runtime) && PrivateFolder::check(runtime, &why))
            return QDir::cleanPath(runtime);
        reasons = QStringLiteral("the runtime folder is not used: %1; ")
                      .arg(why.isEmpty() ? QStringLiteral("not an absolute path") : why);
    }
    // Without a runtime folder of the user's own, a folder beside the client's data: never the
    // shared temp folder, where another user could take the name first.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QString why = QStringLiteral("no data folder");
    if (!data.isEmpty()) {
        // The fallback is a "run" folder under the local data location, which
        // PrivateFolder::make() creates or checks.
        const QString own = QDir(data).filePath(QStringLiteral("run"));
        if (PrivateFolder::make(own, &why))
            return own;
    }
    if (error)
        *error = reasons + QStringLiteral("no folder of the client's own: ") + why;
    return QString();
}

QString InstanceChannel::defaultServerName()
{
    const QString folder = channelFolder();
    if (folder.isEmpty())
        return QString(); // listen() says why
    // The name carries the real user id; for example, uid 1000 gives "<folder>/shop-client-1000".
    return QDir(folder).filePath(QStringLiteral("shop-client-%1").arg(uint(::getuid())));
}

std::optional<QUrl> InstanceChannel::returnAddress(const QString &text)
{
    if (text.size() > MaxPayload)
        return std::nullopt;
    // StrictMode refuses malformed text such as bad percent-encoding, and a scheme is required, so
    // relative addresses are dropped.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> InstanceChannel::openUrlArgument(const QStringList &arguments)
{
    const auto text = option(arguments, QStringLiteral("--open-url"));
    if (!text)
        return std::nullopt;
    auto url = returnAddress(*text);
    // An invalid --open-url is logged and then treated as if it were absent.
    if (!url)
        qCWarning(lcChannel) << "--open-url: not a valid address";
    return url;
}

QByteArray InstanceChannel::urlMessage(const QUrl &url)
{
    return frame(KindUrl, url.toEncoded());
}

QByteArray InstanceChannel::noticeMessage(const QByteArray &noticeJson)
{
    return frame(KindNotice, noticeJson);
}

std::optional<QVariantMap> InstanceChannel::readNoticeFile(const QString &path, QString *error)
{
    const auto text = readNoticeText(path, error);
    if (!text)
        return std::nullopt;
    // The dereference holds because readNoticeText() only returns text that it has already parsed
    // as a JSON object.
    return toVariant(*parseNotice(*text)).toMap();
}

bool InstanceChannel::tryForward(const QStringList &arguments, const QString &serverName)
{
    // The address goes before the notice, and each one uses its own connection, because the
    // listener takes only one message per connection.
    QList<QByteArray> messages;
    if (const auto url = openUrlArgument(arguments))
        messages.append(urlMessage(*url));
    if (const auto path = option(arguments, QStringLiteral("--notice"))) {
        QString error;
        if (const auto text = readNoticeText(*path, &error))
            messages.append(noticeMessage(*text));
        else
            qCWarning(lcChannel).noquote() << "--notice:" << error;
    }
    // False when there is nothing to forward or no channel name; below, a connect or write failure
    // also gives false, though messages already sent stay delivered.
    if (messages.isEmpty() || serverName.isEmpty())
        return false;

    for (const QByteArray &message : std::as_const(messages)) {
        QLocalSocket socket;
        socket.connectToServer(serverName);
        // The return address carries the payment's result: it goes to a client of this user only.
        if (!socket.waitForConnected(ForwardTimeoutMs) || !peerIsThisUser(socket))
            return false;
        socket.write(message);
        // Each wait is limited to ForwardTimeoutMs, and the loop ends once everything has been
        // written.
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(ForwardTimeoutMs))
                return false;
        }
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(ForwardTimeoutMs);
    }
    return true;
}

bool InstanceChannel::isListening() const
{
    return m_server.isListening();
}

bool InstanceChannel::isRunning(const QString &serverName)
{
    if (serverName.isEmpty())
        return false;
    QLocalSocket probe;
    probe.connectToServer(serverName);
    // The probe waits up to 1 s; no answer in that time means no live client.
    if (!probe.waitForConnected(1000))
        return false;
    const bool ours = peerIsThisUser(probe);
    // The probe sends nothing, so the listener never gets a header and deletes the socket when it
    // disconnects.
    probe.abort();
    return ours;
}

bool InstanceChannel::listen()
{
    // A second call on a channel that is already listening does nothing and succeeds.
    if (m_server.isListening())
        return true;
    if (m_name.isEmpty()) {
        QString error;
        // channelFolder() is called again here only to get the reason for the log.
        channelFolder(&error);
        qCWarning(lcChannel).noquote() << "no private folder for the hand-over channel (" << error
                                       << "); this client neither forwards nor takes addresses";
        return false;
    }
    // Listening with access options replaces whatever file has the name, a live client's socket
    // included: ask first whether someone answers there.
    if (isRunning(m_name)) {
        qCWarning(lcChannel) << "another client is running; this one takes no forwarded addresses";
        return false;
    }
    if (m_server.listen(m_name))
        return true;
    // The address is in use although no client answered above, so the file is treated as stale; it
    // is removed and listen() is tried once more.
    if (m_server.serverError() == QAbstractSocket::AddressInUseError) {
        // Left behind by a client that ended without cleaning up.
        QLocalServer::removeServer(m_name);
        if (m_server.listen(m_name))
            return true;
    }
    qCWarning(lcChannel) << "cannot serve other invocations:" << m_server.errorString();
    return false;
}

void InstanceChannel::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // Parenting the socket means it is freed along with the channel.
        socket->setParent(this);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(IdleTimeoutMs, socket, [socket] { socket->abort(); });
        // Bytes may have arrived before readyRead was connected, so the socket is read once right
        // away.
        readFrom(socket);
    }
}

void InstanceChannel::readFrom(QLocalSocket *socket)
{
    if (socket->property(doneProperty).toBool())
        return; // already answered
    if (socket->bytesAvailable() < HeaderSize)
        return;
    char header[HeaderSize];
    // peek() leaves the bytes in place, so a message that is not complete yet can be checked again
    // on the next readyRead.
    socket->peek(header, HeaderSize);
    const char kind = header[0];
    const quint32 length = qFromBigEndian<quint32>(header + 1);
    // A kind that is not known, or a length over MaxPayload, drops the connection without reading
    // further.
    if ((kind != KindUrl && kind != KindNotice) || length > MaxPayload) {
        qCWarning(lcChannel) << "malformed message from another invocation dropped";
        socket->setProperty(doneProperty, true);
        socket->abort();
        return;
    }
    // For example, a length of 300 needs 305 bytes available.
    if (socket->bytesAvailable() < HeaderSize + qint64(length))
        return;
    socket->skip(HeaderSize);
    const QByteArray payload = socket->read(length);
    // The socket is marked done before it disconnects, so bytes still coming in are ignored.
    socket->setProperty(doneProperty, true);
    socket->disconnectFromServer();
    handleMessage(kind, payload);
}

void InstanceChannel::handleMessage(char kind, const QByteArray &payload)
{
    if (kind == KindUrl) {
        // A forwarded address is checked against the same rules as the command line before it is
        // emitted.
        const auto url = returnAddress(QString::fromUtf8(payload));
        if (!url) {
            qCWarning(lcChannel) << "forwarded address is not valid; dropped";
            return;
        }
        emit openUrlRequested(*url);
        return;
    }
    const auto json = parseNotice(payload);
    if (!json) {
        qCWarning(lcChannel) << "forwarded notice is not a JSON object; dropped";
        return;
    }
    // The notice is handed on as a QVariantMap, with its numbers converted as toVariant() does.
    emit noticeReceived(toVariant(*json).toMap());
}
