#pragma once

#include "alertmodel.h"

#include <QObject>
#include <QString>

// The shared re-login alert: no title, the given message, buttons "取消" and "去登录". Taken by the
// bases for the session errors 20026 and 20027; "去登录" makes a new sign-in screen the window's root
// (the stored session is left as it is).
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
    // The alert itself (for the view and the tests).
    AlertModel *alertView() const { return m_alertView; }

private:
    explicit AlertViewUtil(QObject *parent = nullptr);
    void clickedButtonAtIndex(int index);

    AlertModel *m_alertView = nullptr;
};
