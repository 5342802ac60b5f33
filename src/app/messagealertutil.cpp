/*
 * Keeps one alert for pushed notices, made on first use under the application object. alertDialog
 * records the notice's id and type before handing the alert out, and the alert's button handler
 * reads them back on a tap, so only the most recent notice is acted on.
 */
#include "messagealertutil.h"

#include "appdelegate.h"
#include "nsutil.h"

#include <QCoreApplication>
#include <QPointer>

const QString MessageAlertUtil::LaterText = QStringLiteral("以后再说");
const QString MessageAlertUtil::LookText = QStringLiteral("去看看");

namespace {
// A weak pointer: once reset deletes the object it reads null, and the next sharedManager call
// builds a new one.
QPointer<MessageAlertUtil> g_shared;
}

MessageAlertUtil::MessageAlertUtil(QObject *parent) : QObject(parent)
{
    m_alertView = new AlertModel(this);
    m_alertView->setButtons({LaterText, LookText});
    m_alertView->setHandler([this](int index) { clickedButtonAtIndex(index); });
}

MessageAlertUtil *MessageAlertUtil::sharedManager()
{
    if (!g_shared)
        g_shared = new MessageAlertUtil(QCoreApplication::instance());
    return g_shared;
}

void MessageAlertUtil::reset()
{
    delete g_shared.data();
}

AlertModel *MessageAlertUtil::alertDialog(const std::optional<QString> &text,
                                          const std::optional<QString> &title, const QString &id, int type)
{
    if (!text || !title)
        return nullptr;
    m_msgId = id;
    m_type = type;
    m_alertView->setTitle(*title);
    m_alertView->setMessage(*text);
    return m_alertView;
}

void MessageAlertUtil::clickedButtonAtIndex(int index)
{
    if (index != 1)
        return;
    AppDelegate *app = AppDelegate::appDeg();
    if (!NSUtil::shop_Session().isEmpty())
        app->showMessageAndType(m_msgId, m_type);
    else
        app->showLoginPage();
}
