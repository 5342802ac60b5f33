/*
 * Owns one alert, titled and given its single button once, inside a lazily made shared instance
 * parented to the application. showNumber only swaps the message.
 */
#include "dialalertutil.h"

#include <QCoreApplication>
#include <QPointer>

const QString DialAlertUtil::TitleText = QStringLiteral("请手动拨打");
const QString DialAlertUtil::OkText = QStringLiteral("确定");

namespace {
QPointer<DialAlertUtil> g_shared;
}

DialAlertUtil::DialAlertUtil(QObject *parent) : QObject(parent)
{
    m_alertView = new AlertModel(this);
    m_alertView->setTitle(TitleText);
    m_alertView->setButtons({OkText});
}

DialAlertUtil *DialAlertUtil::sharedManager()
{
    // The QPointer becomes null once the instance is deleted, so after reset() the next call
    // builds a new one.
    if (!g_shared)
        g_shared = new DialAlertUtil(QCoreApplication::instance());
    return g_shared;
}

void DialAlertUtil::reset()
{
    delete g_shared.data();
}

void DialAlertUtil::showNumber(const QString &number)
{
    m_alertView->setMessage(number);
    m_alertView->show();
}
