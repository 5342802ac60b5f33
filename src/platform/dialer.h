#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// Dials a telephone number through a "tel:" address. Only a number made of digits, with at most a
// leading '+', is dialled; anything else is refused and logged.
class Dialer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static bool isDialable(const QString &number);

    virtual bool dial(const QString &number) = 0;
};

// The desktop dialer opens "tel:NUMBER" with QDesktopServices (or the opener given).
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
