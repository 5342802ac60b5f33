#pragma once

#include "alertmodel.h"

#include <QObject>
#include <QString>

// The shared re-login alert: no title, the given message, buttons "取消" and "去登录". Taken by the
// bases for the session errors 20026 and 20027. The session is over whichever button the shop taps:
// both let the device go of it as a sign-out does (AppDelegate::endSession); "去登录" then makes a
// new sign-in screen the window's root, "取消" leaves the screen on show (its next request meets the
// alert again).
class AlertViewUtil : public QObject
{
    Q_OBJECT

public:
    static const QString CancelText; // "取消"
    static const QString SignInText; // "去登录"

    static AlertViewUtil *sharedManager();
    // Tests: forget the shared object and its alert (a new one is made on the next use).
    static void reset();

    // The one alert with its message set to the text; the caller shows it.
    AlertModel *alertDialog(const QString &message);
    // The service answered that the shop's session ended: its notices stop reaching the device at
    // once (AppDelegate::stopShopNotices), while the alert shows the message and waits for the shop.
    void sessionEnded(const QString &message);
    // The alert itself (for the view and the tests).
    AlertModel *alertView() const { return m_alertView; }

private:
    explicit AlertViewUtil(QObject *parent = nullptr);
    void clickedButtonAtIndex(int index);

    AlertModel *m_alertView = nullptr;
};
