/*
 * Holds the shared layout rules as pure functions of a DeviceProfile, plus colour parsing, text
 * measuring and image lookup; the singleton's accessors forward to them with the current profile.
 * sizeWithString and heightForString both go through wrappedBounds, and heightForString builds its
 * font with systemFont. imageSource caches its answer per name for the life of the process.
 */
#include "kmrlayout.h"

#include "artworkprovider.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>

namespace {
QFont systemFont(qreal size)
{
    // Starting from the application font keeps the family; the pixel size is rounded and at least
    // 1, so 0.4 gives 1 and 13.6 gives 14.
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
    // Callers get a box at the origin, whatever offset the metrics reported.
    box.moveTopLeft(QPointF(0, 0));
    return box;
}
} // namespace

KmrLayout::KmrLayout(QObject *parent) : QObject(parent) {}

bool KmrLayout::isSmall(const DeviceProfile &device)
{
    // A pad is never small; a phone with a long side of 480 is small, one of 568 is not.
    return device.isPhoneLike() && device.longSide() < 568;
}

QRectF KmrLayout::actionButtonFrame(const DeviceProfile &device, qreal y)
{
    const qreal w = device.width();
    // Width 320 in the small class gives (40, y, 240, 35); width 375 otherwise gives (45.5, y+30,
    // 284, 40), placed 30 points lower.
    if (isSmall(device))
        return QRectF(40, y, w - 80, 35);
    return QRectF((w - 284) / 2, y + 30, 284, 40);
}

QSizeF KmrLayout::actionButtonImageSize(const DeviceProfile &device)
{
    if (isSmall(device))
        return QSizeF(device.width() - 80, 35);
    return QSizeF(284, 35);
}

std::optional<QString> KmrLayout::modelSdkInt(const DeviceProfile &device)
{
    return RequestParams::modelSdkInt(device.requestInfo());
}

QColor KmrLayout::colorWithHexString(const QString &text, qreal alpha)
{
    // Uppercasing lets "0x" and lowercase digits match; texts shorter than six characters are
    // rejected before any prefix is stripped.
    QString s = text.trimmed().toUpper();
    if (s.size() < 6)
        return QColor(Qt::transparent);
    if (s.startsWith(QLatin1String("0X")))
        s = s.mid(2);
    if (s.startsWith(QLatin1Char('#')))
        s = s.mid(1);
    // "#FFF" leaves three characters and gives transparent.
    if (s.size() != 6)
        return QColor(Qt::transparent);
    bool ok = false;
    const uint rgb = s.toUInt(&ok, 16);
    // toUInt accepts a leading sign or "0x"; only six plain hexadecimal digits count.
    for (const QChar c : std::as_const(s)) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            ok = false;
    }
    if (!ok)
        return QColor(Qt::transparent);
    return colorWithHex(rgb, alpha);
}

QColor KmrLayout::colorWithHex(quint32 rgb, qreal alpha)
{
    // The masks drop the upper bits: 0x1A2B3C gives (26, 43, 60).
    QColor c((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
    // Alpha is clamped, so 1.5 becomes 1 and -0.2 becomes 0.
    c.setAlphaF(float(qBound<qreal>(0, alpha, 1)));
    return c;
}

QImage KmrLayout::createImageWithColor(const QColor &color)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QSizeF KmrLayout::sizeWithString(const QString &text, const QFont &font, const QSizeF &maxSize)
{
    return wrappedBounds(text, font, maxSize).size();
}

QRectF KmrLayout::heightForString(const QString &text, qreal fontSize, qreal width, qreal height)
{
    return wrappedBounds(text, systemFont(fontSize), QSizeF(width, height));
}

QString KmrLayout::imageSource(const QString &name)
{
    // The resource tree does not change while the client runs: each name is looked for once.
    static QHash<QString, QString> sources;
    // Empty results are cached as well, so a name with no artwork is not searched again.
    if (const auto known = sources.constFind(name); known != sources.cend())
        return *known;
    QString base = name;
    // The suffix is stripped regardless of case, so "ic_back.png" and "ic_back" find the same
    // file, though they are cached under separate keys.
    if (base.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        base.chop(4);
    QString source;
    // Empty names and names with a path separator get an empty source.
    if (!base.isEmpty() && !base.contains(QLatin1Char('/')) && !base.contains(QLatin1Char('\\'))) {
        // An svg is preferred when both files exist.
        for (const char *suffix : {".svg", ".png"}) {
            const QString file = base + QLatin1String(suffix);
            if (QFile::exists(QStringLiteral(":/images/") + file)) {
                source = QStringLiteral("image://%1/%2").arg(ArtworkProvider::Id, file);
                break;
            }
        }
    }
    sources.insert(name, source);
    return source;
}
