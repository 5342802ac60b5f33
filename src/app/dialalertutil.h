#pragma once

#include "alertmodel.h"

#include <QObject>
#include <QString>

// The shared alert that shows a telephone number where nothing on the machine takes "tel:"
// addresses, or the program that takes them fails (a desktop), so that the shop can call it by hand:
// title "请手动拨打", the number, one button "确定".
class DialAlertUtil : public QObject
{
    Q_OBJECT

public:
    static const QString TitleText; // "请手动拨打"
    static const QString OkText;    // "确定"

    static DialAlertUtil *sharedManager();
    // Tests: forget the shared object and its alert.
    static void reset();

    // Shows the number in the one alert.
    void showNumber(const QString &number);
    AlertModel *alertView() const { return m_alertView; }

private:
    explicit DialAlertUtil(QObject *parent = nullptr);

    AlertModel *m_alertView = nullptr;
};
