#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Stateless helpers the screens and requests share: date texts, the stored shop identity and
// order-number grouping. Colours, text measures and the one-pixel image are KmrLayout's, the screen
// in front is the Navigator's.
class NSUtil
{
public:
    NSUtil() = delete;

    // Today (device time zone) as "yyyy-MM-dd" and "yyyy.MM.dd": calendar year, ASCII digits.
    static QString getNowDate();
    static QString getNowDateFormatToPoint();
    static QString getNowDate(const QDate &today);
    static QString getNowDateFormatToPoint(const QDate &today);

    // The stored "shop_id" and "shop_session" as text (a number by its decimal text); "" when
    // nothing is stored.
    static QString shop_Id();
    static QString shop_Session();

    // The order number in groups of four: a space before the 5th, 9th and 13th character of the
    // original (at most three spaces); texts of up to 3 characters unchanged; nothing for nothing.
    static std::optional<QString> getOrder_Sn(const std::optional<QString> &orderSn);
};
