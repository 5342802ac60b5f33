#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// A platform-style alert: an optional title, a message and a row of buttons. QML shows it while
// visible and reports the tapped button with clickedButtonAtIndex; the texts are shown as plain text.
class AlertModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Alerts are made in C++")
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString message READ message NOTIFY contentChanged)
    Q_PROPERTY(QStringList buttons READ buttons NOTIFY contentChanged)
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

public:
    using Handler = std::function<void(int index)>;

    explicit AlertModel(QObject *parent = nullptr);

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QStringList buttons() const { return m_buttons; }
    bool isVisible() const { return m_visible; }
    // How many times show() was called (tests).
    int shownCount() const { return m_shownCount; }

    void setTitle(const QString &title);
    void setMessage(const QString &message);
    void setButtons(const QStringList &buttons);
    // What a tap on a button does (after the alert has closed).
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    void show();
    void hide();

    // A tap on the button at that index: the alert closes, then the handler runs. An index without a
    // button, or a tap while the alert is not shown, does nothing.
    Q_INVOKABLE void clickedButtonAtIndex(int index);

signals:
    void contentChanged();
    void visibleChanged();

private:
    QString m_title;
    QString m_message;
    QStringList m_buttons;
    bool m_visible = false;
    int m_shownCount = 0;
    Handler m_handler;
};
