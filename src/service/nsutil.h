#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// Stateless helpers the screens share: colours, text measures, date texts, a one-pixel image, the
// screen in front, the stored shop identity and order-number grouping.
class NSUtil
{
public:
    NSUtil() = delete;

    // 0xRRGGBB with alpha 1.
    static QColor colorWithHex(quint32 hex);
    // 0xRRGGBB with the given alpha (0..1).
    static QColor HEX2Color(quint32 hex, qreal alpha);

    // The size of the text's bounding box in the font, laid out as wrapped lines within maxSize.
    static QSizeF sizeWithString(const QString &text, const QFont &font, const QSizeF &maxSize);
    // The bounding box of the text in the system font of that size within width x height, as wrapped
    // lines; lines beyond the height are cut off.
    static QRectF heightForString(const QString &text, qreal fontSize, qreal width, qreal height);

    // Today (device time zone) as "yyyy-MM-dd" and "yyyy.MM.dd": calendar year, ASCII digits.
    static QString getNowDate();
    static QString getNowDateFormatToPoint();
    static QString getNowDate(const QDate &today);
    static QString getNowDateFormatToPoint(const QDate &today);

    // A 1 x 1 image filled with the colour.
    static QImage createImageWithColor(const QColor &color);

    // The screen in front, or nullptr while no screen is shown.
    static QObject *getCurrentVC();
    // The application frame's navigator tells which screen is in front; an empty function (the
    // default) answers nullptr.
    static void setCurrentVCProvider(std::function<QObject *()> provider);

    // The stored "shop_id" and "shop_session" as text (a number by its decimal text); "" when
    // nothing is stored.
    static QString shop_Id();
    static QString shop_Session();

    // The order number in groups of four: a space before the 5th, 9th and 13th character of the
    // original (at most three spaces); texts of up to 3 characters unchanged; nothing for nothing.
    static std::optional<QString> getOrder_Sn(const std::optional<QString> &orderSn);
};
