#include "pushkit.h"

#include "deviceidentity.h"
#include "qvjsonutility.h"
#include "websocketclient.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcPush, "shop.platform.push")

DesktopPushKit::DesktopPushKit(QObject *parent) : PushKit(parent)
{
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(ReconnectMs);
    connect(&m_reconnect, &QTimer::timeout, this, &DesktopPushKit::openChannel);
}

DesktopPushKit::~DesktopPushKit()
{
    if (m_channel)
        m_channel->disconnect(this);
}

void DesktopPushKit::setChannelUrl(const QUrl &url)
{
    m_channelUrl = url;
    openChannel();
}

bool DesktopPushKit::channelConnected() const
{
    return m_channelOpen;
}

void DesktopPushKit::openChannel()
{
    if (!m_channelUrl.isValid() || !m_registrationId || m_registrationId->isEmpty())
        return;
    if (m_channel) {
        m_channel->disconnect(this);
        m_channel->abort();
        m_channel.release()->deleteLater();
    }
    m_channel = std::make_unique<WebSocketClient>();
    WebSocketClient *socket = m_channel.get();
    connect(socket, &WebSocketClient::connected, this, [this] {
        m_channelOpen = true;
        qCInfo(lcPush) << "push channel open";
        emit channelConnectedChanged(true);
    });
    connect(socket, &WebSocketClient::disconnected, this, [this] {
        if (m_channelOpen) {
            m_channelOpen = false;
            qCInfo(lcPush) << "push channel closed; opening it again";
            emit channelConnectedChanged(false);
        }
        m_reconnect.start();
    });
    // A channel that could not be opened (no sandbox yet) is tried again too.
    connect(socket, &WebSocketClient::errorOccurred, this, [this](const QString &reason) {
        qCDebug(lcPush).noquote() << "push channel not opened:" << reason;
        if (!m_channelOpen)
            m_reconnect.start();
    });
    connect(socket, &WebSocketClient::textMessageReceived, this, &DesktopPushKit::channelMessage);
    QUrl url = m_channelUrl;
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("registration_id"));
    query.addQueryItem(QStringLiteral("registration_id"), *m_registrationId);
    url.setQuery(query);
    socket->open(url);
}

void DesktopPushKit::channelMessage(const QString &text)
{
    const std::optional<JsonValue> value = QvJsonUtility::jsonValueFromString(text);
    if (!value || !value->isObject()) {
        qCInfo(lcPush) << "unreadable push message dropped";
        return;
    }
    deliverNotice(value->toVariant().toMap());
}

QByteArray DesktopPushKit::deviceToken() const
{
    return QCryptographicHash::hash("device-token:" + DeviceIdentity::vendorId().toUtf8(),
                                    QCryptographicHash::Sha256);
}

void DesktopPushKit::registerForRemoteNotifications(int types)
{
    m_types = types;
    m_registerAsked = true;
    maybeRegister();
}

void DesktopPushKit::unregisterForRemoteNotifications()
{
    // A device token still on its way belongs to the registration that ends here.
    ++m_registration;
    m_registerAsked = false;
    m_tokenPosted = false;
    m_registrationId.reset();
    m_reconnect.stop();
    if (m_channel) {
        m_channel->disconnect(this);
        m_channel->abort();
        m_channel.release()->deleteLater();
    }
    if (m_channelOpen) {
        m_channelOpen = false;
        qCInfo(lcPush) << "push channel closed: registration ended";
        emit channelConnectedChanged(false);
    }
}

void DesktopPushKit::setup(const QVariantMap &launchOptions, const QString &appKey, const QString &channel,
                           bool production)
{
    Q_UNUSED(launchOptions)
    m_appKey = appKey;
    m_setUp = true;
    if (appKey.isEmpty())
        qCWarning(lcPush) << "push kit set up without an application key: no registration id";
    qCDebug(lcPush) << "push kit set up, channel" << channel << (production ? "production" : "development");
    maybeRegister();
}

// The platform answers a registration with the device token later, on the main loop.
void DesktopPushKit::maybeRegister()
{
    if (!m_registerAsked || !m_setUp || m_tokenPosted)
        return;
    m_tokenPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this, registration = m_registration] {
            if (registration == m_registration)
                emit deviceTokenReceived(deviceToken());
        },
        Qt::QueuedConnection);
}

void DesktopPushKit::registerDeviceToken(const QByteArray &token)
{
    if (token.isEmpty() || !m_setUp || m_appKey.isEmpty())
        return;
    const QByteArray digest =
        QCryptographicHash::hash(m_appKey.toUtf8() + ':' + token, QCryptographicHash::Sha256);
    const QString id = QString::fromLatin1(digest.toHex().left(19));
    const bool changed = m_registrationId != id;
    m_registrationId = id;
    if (changed || !m_channel)
        openChannel();
}

std::optional<QString> DesktopPushKit::registrationId() const
{
    return m_registrationId;
}

void DesktopPushKit::handleRemoteNotification(const QVariantMap &userInfo)
{
    m_handled.append(userInfo);
}

void DesktopPushKit::showLocalNotification(const QVariantMap &notification)
{
    m_local.append(notification);
}

bool PushKit::deliverNotice(const QVariantMap &notice)
{
    if (notice.contains(QStringLiteral("content"))) {
        emit inAppMessage(notice);
        return true;
    }
    if (notice.contains(QStringLiteral("push_data")) || notice.contains(QStringLiteral("aps"))) {
        const bool active = !qGuiApp || QGuiApplication::applicationState() == Qt::ApplicationActive;
        emit remoteNotificationReceived(notice, active);
        return true;
    }
    qCInfo(lcPush) << "notice without \"content\", \"push_data\" or \"aps\" ignored";
    return false;
}
