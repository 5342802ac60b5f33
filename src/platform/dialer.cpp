#include "dialer.h"

#include <QDesktopServices>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDialer, "shop.platform.dialer")

bool Dialer::isDialable(const QString &number)
{
    const qsizetype start = number.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (number.size() <= start)
        return false;
    for (qsizetype i = start; i < number.size(); ++i) {
        const QChar c = number.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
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
        qCWarning(lcDialer) << "refused to dial a number that is not digits only:" << number.left(40);
        return false;
    }
    return m_opener(QUrl(QStringLiteral("tel:") + number));
}
