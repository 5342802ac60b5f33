#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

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

    // True when the number went to a telephone program.
    virtual bool dial(const QString &number) = 0;

signals:
    // A dialable number that no telephone program took: the application shows it so that the shop
    // can call it by hand.
    void dialByHand(const QString &number);
};

// The desktop dialer opens "tel:NUMBER" with QDesktopServices (or the opener given). Where nothing
// takes "tel:" addresses (the opener fails) it reports dialByHand() with the number.
class DesktopDialer : public Dialer
{
    Q_OBJECT
public:
    using Opener = std::function<bool(const QUrl &)>;

    explicit DesktopDialer(Opener opener = {}, QObject *parent = nullptr);
    bool dial(const QString &number) override;

private:
    Opener m_opener;
};
