/*
 * Keeps one AlertViewUtil, made on first use and owned by the application object. Its single alert
 * has fixed buttons and a handler that routes taps to AppDelegate: index 1 signs out and shows the
 * sign-in screen, and any other index only ends the session.
 */
#include "alertviewutil.h"

#include "appdelegate.h"

#include <QCoreApplication>
#include <QPointer>

const QString AlertViewUtil::CancelText = QStringLiteral("取消");
const QString AlertViewUtil::SignInText = QStringLiteral("去登录");

namespace {
QPointer<AlertViewUtil> g_shared;
}

AlertViewUtil::AlertViewUtil(QObject *parent) : QObject(parent)
{
    m_alertView = new AlertModel(this);
    m_alertView->setButtons({CancelText, SignInText});
    m_alertView->setHandler([this](int index) { clickedButtonAtIndex(index); });
}

AlertViewUtil *AlertViewUtil::sharedManager()
{
    if (!g_shared)
        g_shared = new AlertViewUtil(QCoreApplication::instance());
    return g_shared;
}

void AlertViewUtil::reset()
{
    // g_shared is a QPointer, so deleting the object clears it and the next sharedManager call
    // makes a fresh one; with no shared object this deletes null and does nothing.
    delete g_shared.data();
}

AlertModel *AlertViewUtil::alertDialog(const QString &message)
{
    m_alertView->setMessage(message);
    return m_alertView;
}

void AlertViewUtil::sessionEnded(const QString &message)
{
    AppDelegate::appDeg()->stopShopNotices();
    alertDialog(message)->show();
}

void AlertViewUtil::clickedButtonAtIndex(int index)
{
    AppDelegate *app = AppDelegate::appDeg();
    if (index == 1)
        app->signOut();
    else
        app->endSession();
}
