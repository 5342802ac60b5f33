#pragma once

#include "requestparams.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// The device the client lays itself out for: its interface idiom and its screen size in points.
// A setting: "--device IDIOM:WxH" on the command line or SHOP_DEVICE in the environment
// (for example "phone:320x480", "pad:768x1024", "none:375x667"); the default is a 375 x 667 phone.
struct DeviceProfile
{
    enum class Idiom
    {
        None,
        Phone,
        Pad
    };

    Idiom idiom = Idiom::Phone;
    QSizeF screen{375, 667};

    qreal width() const { return screen.width(); }
    qreal height() const { return screen.height(); }
    qreal longSide() const { return qMax(screen.width(), screen.height()); }
    // The device as the request parameters need it (kind and longer side).
    DeviceProfileInfo requestInfo() const;
    // A phone, or a device that reports no idiom at all (both count as phones for the layouts).
    bool isPhoneLike() const { return idiom != Idiom::Pad; }

    // "phone:375x667" and the like; nothing for a text of another shape or a size below 1 point.
    static std::optional<DeviceProfile> parse(const QString &text);
    QString toString() const;

    // The profile in force. Tests set their own and restore the default with reset().
    static const DeviceProfile &current();
    static void setCurrent(const DeviceProfile &profile);
    static void reset();
    // Takes "--device X" from the arguments, else SHOP_DEVICE; a malformed value keeps the default
    // and answers false.
    static bool loadFromArguments(const QStringList &arguments);

    friend bool operator==(const DeviceProfile &a, const DeviceProfile &b)
    {
        return a.idiom == b.idiom && a.screen == b.screen;
    }
};
