#include "nsutil.h"

#include "userdefaults.h"

#include <QFontMetricsF>
#include <QGuiApplication>

namespace {
std::function<QObject *()> g_currentVCProvider;

QFont systemFont(qreal size)
{
    QFont font = QGuiApplication::font();
    // Screen geometry is in points, which are the toolkit's logical pixels.
    font.setPixelSize(qMax(1, qRound(size)));
    return font;
}

QRectF wrappedBounds(const QString &text, const QFont &font, const QSizeF &maxSize)
{
    const QFontMetricsF metrics(font);
    QRectF box = metrics.boundingRect(QRectF(QPointF(0, 0), maxSize), Qt::TextWordWrap, text);
    // Lines beyond the box are not shown; a word too long for the width does not widen it.
    box.setWidth(qMin(box.width(), maxSize.width()));
    box.setHeight(qMin(box.height(), maxSize.height()));
    box.moveTopLeft(QPointF(0, 0));
    return box;
}
} // namespace

QColor NSUtil::colorWithHex(quint32 hex)
{
    return HEX2Color(hex, 1.0);
}

QColor NSUtil::HEX2Color(quint32 hex, qreal alpha)
{
    QColor color(int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF));
    color.setAlphaF(float(qBound(0.0, alpha, 1.0)));
    return color;
}

QSizeF NSUtil::sizeWithString(const QString &text, const QFont &font, const QSizeF &maxSize)
{
    return wrappedBounds(text, font, maxSize).size();
}

QRectF NSUtil::heightForString(const QString &text, qreal fontSize, qreal width, qreal height)
{
    return wrappedBounds(text, systemFont(fontSize), QSizeF(width, height));
}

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

QImage NSUtil::createImageWithColor(const QColor &color)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QObject *NSUtil::getCurrentVC()
{
    return g_currentVCProvider ? g_currentVCProvider() : nullptr;
}

void NSUtil::setCurrentVCProvider(std::function<QObject *()> provider)
{
    g_currentVCProvider = std::move(provider);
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
    if (grouped.size() >= 5)
        grouped.insert(4, QLatin1Char(' '));
    if (grouped.size() >= 10)
        grouped.insert(9, QLatin1Char(' '));
    if (grouped.size() >= 15)
        grouped.insert(14, QLatin1Char(' '));
    return grouped;
}
