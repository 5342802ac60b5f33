#include "pushkit.h"

#include "deviceidentity.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lcPush, "shop.platform.push")

DesktopPushKit::DesktopPushKit(QObject *parent) : PushKit(parent) {}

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
        this, [this] { emit deviceTokenReceived(deviceToken()); }, Qt::QueuedConnection);
}

void DesktopPushKit::registerDeviceToken(const QByteArray &token)
{
    if (token.isEmpty() || !m_setUp || m_appKey.isEmpty())
        return;
    const QByteArray digest =
        QCryptographicHash::hash(m_appKey.toUtf8() + ':' + token, QCryptographicHash::Sha256);
    m_registrationId = QString::fromLatin1(digest.toHex().left(19));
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
