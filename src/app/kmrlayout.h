#pragma once

#include "deviceprofile.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Geometry, colour and text-measure rules shared by every screen. The static functions are pure (tests call
// them with any profile); the QML singleton answers the same questions for the profile in force.
class KmrLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal screenWidth READ screenWidth CONSTANT)
    Q_PROPERTY(qreal screenHeight READ screenHeight CONSTANT)
    Q_PROPERTY(bool small READ small CONSTANT)
    Q_PROPERTY(bool pad READ pad CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor screenBackground READ screenBackground CONSTANT)
    Q_PROPERTY(QColor actionButton READ actionButtonColor CONSTANT)
    Q_PROPERTY(QColor actionButtonPressed READ actionButtonPressedColor CONSTANT)
    Q_PROPERTY(qreal statusBarHeight READ statusBarHeight CONSTANT)
    Q_PROPERTY(qreal navigationBarHeight READ navigationBarHeight CONSTANT)
    Q_PROPERTY(qreal tabBarHeight READ tabBarHeight CONSTANT)

public:
    explicit KmrLayout(QObject *parent = nullptr);

    // The small size class: a phone (or a device without idiom) whose longer side is below 568 points.
    static bool isSmall(const DeviceProfile &device);
    // Frame of the action button that buttonString makes at the vertical position y.
    static QRectF actionButtonFrame(const DeviceProfile &device, qreal y);
    // Size of the button images of that factory: (W - 80) x 35 in the small class, else 284 x 35.
    static QSizeF actionButtonImageSize(const DeviceProfile &device);
    // The device model the sign-in reports; nothing for a pad or an unlisted phone size.
    static std::optional<QString> modelSdkInt(const DeviceProfile &device);
    // Colour of a "#RRGGBB" / "0xRRGGBB" text (trimmed, any case); transparent for anything else.
    static QColor colorWithHexString(const QString &text, qreal alpha = 1.0);
    // A colour from a 0xRRGGBB integer (bits above the low 24 are ignored) with the alpha (0..1).
    static QColor colorWithHex(quint32 rgb, qreal alpha = 1.0);
    // A 1 x 1 image filled with the colour.
    static QImage createImageWithColor(const QColor &color);
    // The size of the text's bounding box in the font, laid out as wrapped lines within maxSize.
    static QSizeF sizeWithString(const QString &text, const QFont &font, const QSizeF &maxSize);
    // The bounding box of the text in the system font of that size within width x height, as wrapped
    // lines; lines beyond the height are cut off.
    static QRectF heightForString(const QString &text, qreal fontSize, qreal width, qreal height);
    // The QML source of a named image ("ic_back.png", "ic_logo"); empty when there is no artwork.
    static QString imageSource(const QString &name);

    static QColor accentColor() { return QColor(247, 134, 66); }
    static QColor actionButtonColor() { return QColor(119, 177, 249); }
    static QColor actionButtonPressedColor() { return QColor(71, 168, 247); }
    static QColor screenBackgroundColor() { return QColor(229, 230, 231); }

    qreal screenWidth() const { return DeviceProfile::current().width(); }
    qreal screenHeight() const { return DeviceProfile::current().height(); }
    bool small() const { return isSmall(DeviceProfile::current()); }
    bool pad() const { return DeviceProfile::current().idiom == DeviceProfile::Idiom::Pad; }
    QColor accent() const { return accentColor(); }
    QColor screenBackground() const { return screenBackgroundColor(); }
    qreal statusBarHeight() const { return 20; }
    qreal navigationBarHeight() const { return 44; }
    qreal tabBarHeight() const { return 49; }

    Q_INVOKABLE QRectF buttonFrame(qreal y) const { return actionButtonFrame(DeviceProfile::current(), y); }
    Q_INVOKABLE QColor hexColor(const QString &text) const { return colorWithHexString(text); }
    Q_INVOKABLE QString image(const QString &name) const { return imageSource(name); }
};
