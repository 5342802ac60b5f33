/*
 * Serves the client's packaged pictures to Qt Quick by name. requestImage refuses names with path
 * separators and turns a bare name into its SVG when one exists, else its PNG. It then reads the
 * file with its format fixed by the extension and scales it to the requested size.
 */
#include "artworkprovider.h"

#include <QFile>
#include <QImageReader>

ArtworkProvider::ArtworkProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ArtworkProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    if (size)
        *size = QSize();
    // Refusing '/' and '\\' keeps the name inside :/images. An empty or refused name answers a
    // null image, and `size` stays invalid.
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')))
        return {};
    QString file = id;
    // A bare name is the picture's SVG, else its PNG.
    if (!file.endsWith(QLatin1String(".svg")) && !file.endsWith(QLatin1String(".png")))
        file += QFile::exists(QStringLiteral(":/images/") + file + QStringLiteral(".svg")) ? QStringLiteral(".svg")
                                                                                          : QStringLiteral(".png");
    const QByteArray format = file.endsWith(QLatin1String(".svg")) ? QByteArrayLiteral("svg") : QByteArrayLiteral("png");
    const QString path = QStringLiteral(":/images/") + file;
    if (!QFile::exists(path))
        return {};

    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    const QSize own = reader.size();
    if (size)
        *size = own;
    QSize target = requestedSize;
    // When only one side is asked for, the other follows the aspect. A 200 x 100 picture asked at
    // 50 x 0 gets height qRound(100 * 50 / 200) = 25, never below 1. A request of 0 x 0 keeps the
    // picture's own size.
    if (own.isValid() && !own.isEmpty() && (target.width() > 0 || target.height() > 0)) {
        if (target.width() <= 0)
            target.setWidth(qMax(1, qRound(double(own.width()) * target.height() / own.height())));
        else if (target.height() <= 0)
            target.setHeight(qMax(1, qRound(double(own.height()) * target.width() / own.width())));
        reader.setScaledSize(target);
    }
    return reader.read();
}
