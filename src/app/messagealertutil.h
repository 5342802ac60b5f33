#pragma once

#include "alertmodel.h"

#include <QObject>
#include <QString>

#include <optional>

// The shared pushed-notice alert: the notice's title and text, buttons "以后再说" and "去看看".
// "去看看" acts on the latest notice that asked for the alert: with a stored session it opens the
// balance screen (type 1) or the message's detail (type 2), without one the sign-in screen.
class MessageAlertUtil : public QObject
{
    Q_OBJECT

public:
    static const QString LaterText; // "以后再说"
    static const QString LookText;  // "去看看"

    static MessageAlertUtil *sharedManager();
    // Tests: forget the shared object and its alert.
    static void reset();

    // The one alert with the notice's title and text, or nullptr (and nothing recorded) when the text
    // or the title is missing. The caller shows it.
    AlertModel *alertDialog(const std::optional<QString> &text, const std::optional<QString> &title,
                            const QString &id, int type);
    AlertModel *alertView() const { return m_alertView; }

    QString msg_id() const { return m_msgId; }
    int type() const { return m_type; }

private:
    explicit MessageAlertUtil(QObject *parent = nullptr);
    void clickedButtonAtIndex(int index);

    AlertModel *m_alertView = nullptr;
    QString m_msgId;
    int m_type = 0;
};
