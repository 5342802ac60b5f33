#include "nsutil.h"

#include "userdefaults.h"

// The functions without arguments pass today's date to the QDate overloads, which format it with
// zero-padded fields. The shop values are read as text from UserDefaults.
QString NSUtil::getNowDate()
{
    return getNowDate(QDate::currentDate());
}

QString NSUtil::getNowDateFormatToPoint()
{
    return getNowDateFormatToPoint(QDate::currentDate());
}

QString NSUtil::getNowDate(const QDate &today)
{
    return QString::asprintf("%04d-%02d-%02d", today.year(), today.month(), today.day());
}

QString NSUtil::getNowDateFormatToPoint(const QDate &today)
{
    return QString::asprintf("%04d.%02d.%02d", today.year(), today.month(), today.day());
}

QString NSUtil::shop_Id()
{
    return UserDefaults::standard().value(UserDefaults::ShopIdKey).text();
}

QString NSUtil::shop_Session()
{
    return UserDefaults::standard().value(UserDefaults::ShopSessionKey).text();
}

std::optional<QString> NSUtil::getOrder_Sn(const std::optional<QString> &orderSn)
{
    if (!orderSn)
        return std::nullopt;
    QString grouped = *orderSn;
    if (grouped.size() <= 3)
        return grouped;
    // Each insertion shifts the characters after it, so indexes 4, 9 and 14 fall before the
    // original 5th, 9th and 13th characters. For example, "1234567890123" becomes "1234 5678 9012
    // 3". The size checks after each insertion keep a space from ending the text: "12345678"
    // becomes "1234 5678".
    if (grouped.size() >= 5)
        grouped.insert(4, QLatin1Char(' '));
    if (grouped.size() >= 10)
        grouped.insert(9, QLatin1Char(' '));
    if (grouped.size() >= 15)
        grouped.insert(14, QLatin1Char(' '));
    return grouped;
}
