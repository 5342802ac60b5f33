#pragma once

#include <QQuickImageProvider>

// The client's artwork (resources/images, under qrc:/images) for the views, as
// "image://artwork/<name>.svg" or ".png" (KmrLayout::imageSource gives the address), or
// "image://artwork/<name>" where a view names a picture of its own.
//
// The pictures are read with their format named and without probing: Qt Quick's own reading of a
// file address asks every image format plugin installed what it can read, which loads them all
// (and the libraries they need) for the first picture a window shows.
class ArtworkProvider : public QQuickImageProvider
{
public:
    static constexpr QLatin1StringView Id{"artwork"};

    ArtworkProvider();

    // `id` is "<name>.svg" or "<name>.png" of a picture in qrc:/images, or "<name>" for the one of
    // the two that is there (SVG first); `size` gets its own size.
    // A requested size scales it (one dimension 0 keeps the aspect); a null image when the name is
    // not such a picture or it cannot be read.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
