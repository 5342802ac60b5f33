/*
 * Implements the desktop messaging kit, which contacts no app: registration keeps the id, and each
 * pay request is appended to a list and logged.
 */
#include "messagingkit.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMessaging, "shop.platform.messaging")

DesktopMessagingKit::DesktopMessagingKit(bool appInstalled, QObject *parent)
    : MessagingKit(parent), m_installed(appInstalled)
{
}

bool DesktopMessagingKit::registerApp(const QString &appId)
{
    m_appId = appId;
    qCDebug(lcMessaging) << "messaging app id registered";
    return true;
}

bool DesktopMessagingKit::sendPayReq(const PayReq &request)
{
    m_sent.append(request);
    qCInfo(lcMessaging) << "pay request handed to the messaging app, prepay id" << request.prepayId;
    return true;
}
