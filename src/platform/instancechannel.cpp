#include "instancechannel.h"

#include "qvjsonutility.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcChannel, "shop.platform.channel")

namespace {
constexpr char KindUrl = 'U';
constexpr char KindNotice = 'N';
constexpr int HeaderSize = 5;
constexpr int ForwardTimeoutMs = 3000;
constexpr int IdleTimeoutMs = 5000;
const char doneProperty[] = "shopChannelDone";

QVariant toVariant(const JsonValue &value)
{
    switch (value.type()) {
    case JsonValue::Type::Undefined:
    case JsonValue::Type::Null:
        return {};
    case JsonValue::Type::Bool:
        return value.toBool();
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
    qToBigEndian<quint32>(quint32(payload.size()), message.data() + 1);
    return message + payload;
}

// The value of "--name VALUE" or "--name=VALUE", if present.
std::optional<QString> option(const QStringList &arguments, const QString &name)
{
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open the notice file: %1").arg(file.errorString());
        return std::nullopt;
    }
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
    return QvJsonUtility::jsonValueFromObject(*json).value_or(QString()).toUtf8();
}
} // namespace

InstanceChannel::InstanceChannel(const QString &serverName, QObject *parent)
    : QObject(parent), m_name(serverName)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
}

InstanceChannel::~InstanceChannel()
{
    m_server.close();
}

QString InstanceChannel::defaultServerName()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString name = QStringLiteral("shop-client-%1").arg(uint(::getuid()));
    return dir.isEmpty() ? name : QDir(dir).filePath(name);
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
    return toVariant(*parseNotice(*text)).toMap();
}

bool InstanceChannel::tryForward(const QStringList &arguments, const QString &serverName)
{
    QList<QByteArray> messages;
    if (const auto url = option(arguments, QStringLiteral("--open-url"))) {
        const QUrl parsed(*url, QUrl::StrictMode);
        if (parsed.isValid() && !parsed.scheme().isEmpty())
            messages.append(urlMessage(parsed));
        else
            qCWarning(lcChannel) << "--open-url: not a valid address";
    }
    if (const auto path = option(arguments, QStringLiteral("--notice"))) {
        QString error;
        if (const auto text = readNoticeText(*path, &error))
            messages.append(noticeMessage(*text));
        else
            qCWarning(lcChannel).noquote() << "--notice:" << error;
    }
    if (messages.isEmpty())
        return false;

    for (const QByteArray &message : std::as_const(messages)) {
        QLocalSocket socket;
        socket.connectToServer(serverName);
        if (!socket.waitForConnected(ForwardTimeoutMs))
            return false;
        socket.write(message);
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
    QLocalSocket probe;
    probe.connectToServer(serverName);
    if (!probe.waitForConnected(1000))
        return false;
    probe.abort();
    return true;
}

bool InstanceChannel::listen()
{
    if (m_server.isListening())
        return true;
    // Listening with access options replaces whatever file has the name, a live client's socket
    // included: ask first whether someone answers there.
    if (isRunning(m_name)) {
        qCWarning(lcChannel) << "another client is running; this one takes no forwarded addresses";
        return false;
    }
    if (m_server.listen(m_name))
        return true;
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
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(IdleTimeoutMs, socket, [socket] { socket->abort(); });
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
    socket->peek(header, HeaderSize);
    const char kind = header[0];
    const quint32 length = qFromBigEndian<quint32>(header + 1);
    if ((kind != KindUrl && kind != KindNotice) || length > MaxPayload) {
        qCWarning(lcChannel) << "malformed message from another invocation dropped";
        socket->setProperty(doneProperty, true);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < HeaderSize + qint64(length))
        return;
    socket->skip(HeaderSize);
    const QByteArray payload = socket->read(length);
    socket->setProperty(doneProperty, true);
    socket->disconnectFromServer();
    handleMessage(kind, payload);
}

void InstanceChannel::handleMessage(char kind, const QByteArray &payload)
{
    if (kind == KindUrl) {
        const QUrl url = QUrl::fromEncoded(payload, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty()) {
            qCWarning(lcChannel) << "forwarded address is not valid; dropped";
            return;
        }
        emit openUrlRequested(url);
        return;
    }
    const auto json = parseNotice(payload);
    if (!json) {
        qCWarning(lcChannel) << "forwarded notice is not a JSON object; dropped";
        return;
    }
    emit noticeReceived(toVariant(*json).toMap());
}
