#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

// Dials a telephone number through a "tel:" address. Only a phone number is dialled: 3 to 32
// characters of digits, blanks and '-' (with at most a leading '+'), at least one of them a digit;
// anything else is refused and logged. The address carries the digits (and the '+') alone.
class Dialer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static bool isDialable(const QString &number);
    // The "tel:" address of a dialable number; empty for any other text.
    static QUrl telUrl(const QString &number);

    // True when the number went to a telephone program. Where that program fails later, the
    // number follows through dialByHand().
    virtual bool dial(const QString &number) = 0;

signals:
    // A dialable number that no telephone program took, or that the program failed to dial: the
    // application shows it so that the shop can call it by hand.
    void dialByHand(const QString &number);
};

// The desktop dialer hands "tel:NUMBER" to the desktop's handler of addresses (xdg-open, or the
// command given) as its last argument, with no shell in between, and waits on the event loop for
// the handler's result. Where there is no handler, it cannot be started, or it fails (ends with a
// status other than 0, or is killed), the number is reported through dialByHand(), once.
// A handler still running when the dialer goes is ended with it.
class DesktopDialer : public Dialer
{
    Q_OBJECT
public:
    // With the desktop's handler, xdg-open.
    explicit DesktopDialer(QObject *parent = nullptr);
    // With the handler given: its program (looked up on PATH unless a path) and leading arguments.
    explicit DesktopDialer(QStringList handler, QObject *parent = nullptr);
    bool dial(const QString &number) override;

private:
    QStringList m_handler;
};
