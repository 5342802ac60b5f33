#include "dialer.h"

#include <QDesktopServices>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDialer, "shop.platform.dialer")

bool Dialer::isDialable(const QString &number)
{
    if (number.size() < 3 || number.size() > 32)
        return false;
    bool digit = false;
    for (qsizetype i = 0; i < number.size(); ++i) {
        const QChar c = number.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = true;
        else if (!(c == QLatin1Char(' ') || c == QLatin1Char('-') || (c == QLatin1Char('+') && i == 0)))
            return false;
    }
    return digit;
}

QUrl Dialer::telUrl(const QString &number)
{
    if (!isDialable(number))
        return QUrl();
    QString digits = number;
    digits.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(digits);
    return url;
}

DesktopDialer::DesktopDialer(Opener opener, QObject *parent)
    : Dialer(parent),
      m_opener(opener ? std::move(opener)
                      : Opener([](const QUrl &url) { return QDesktopServices::openUrl(url); }))
{
}

bool DesktopDialer::dial(const QString &number)
{
    if (!isDialable(number)) {
        // The text is not logged: it may be any customer data.
        qCWarning(lcDialer) << "refused to dial a text that is not a phone number (" << number.size()
                            << "characters)";
        return false;
    }
    if (m_opener(telUrl(number)))
        return true;
    qCInfo(lcDialer) << "no program takes tel: addresses; the number is shown to be called by hand";
    emit dialByHand(number);
    return false;
}
