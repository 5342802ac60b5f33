#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ViewController;

// One toast as it was asked for.
struct ToastRecord
{
    QString text; // what was shown ("请求返回异常" for nothing)
    double seconds = 2;
    QString position;                // "center"
    QPointer<ViewController> target; // the screen it was shown on (nullptr once deleted)
    QString targetClass;             // that screen's class, kept after it is gone
    bool shown = false;              // false when the target was not on show
};

// The toast: a short text over a screen for some seconds. One toast is on screen at a time (a newer
// one replaces it); a toast asked for a screen that is not on show is recorded but not shown, as a
// toast on a view outside the window would be. The history is what tests read.
class ToastService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Toasts are asked for in C++")
    Q_PROPERTY(QString text READ text NOTIFY toastChanged)
    Q_PROPERTY(QString position READ position NOTIFY toastChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY toastChanged)
    Q_PROPERTY(int serial READ serial NOTIFY toastChanged)

public:
    static const QString NothingText; // "请求返回异常"
    static const QString Center;      // "center"

    // The shared service (made on first use).
    static ToastService *instance();
    // Tests: hides the toast and forgets the history.
    static void reset();

    // Shows the message (or "请求返回异常" for nothing) over the target for the given seconds.
    void makeToast(const std::optional<QString> &message, double seconds = 2.0,
                   const QString &position = Center, ViewController *target = nullptr);

    QList<ToastRecord> history() const { return m_history; }
    // The texts of the history, in order (handy for comparisons).
    QStringList texts() const;
    void clearHistory() { m_history.clear(); }

    QString text() const { return m_text; }
    QString position() const { return m_position; }
    bool showing() const { return m_showing; }
    int serial() const { return m_serial; }
    // Takes the toast on show down at once.
    void hide();

signals:
    void toastChanged();

private:
    explicit ToastService(QObject *parent = nullptr);

    QList<ToastRecord> m_history;
    QString m_text;
    QString m_position;
    bool m_showing = false;
    int m_serial = 0;
    QTimer m_timer;
};
