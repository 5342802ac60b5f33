/*
 * Parses, prints and holds the process-wide device profile in one static instance. current() reads
 * it; setCurrent(), reset() or a successful loadFromArguments() replace it. requestInfo() maps the
 * idiom onto the request parameters' kinds, with None becoming Unknown.
 */
#include "deviceprofile.h"

#include <QRegularExpression>

namespace {
DeviceProfile &profileInForce()
{
    static DeviceProfile profile;
    return profile;
}
} // namespace

std::optional<DeviceProfile> DeviceProfile::parse(const QString &text)
{
    // The idiom is matched case-insensitively, each size takes up to five integer digits with an
    // optional fraction, and spaces may surround the colon and the "x"; "PAD : 768 x 1024"
    // matches.
    static const QRegularExpression shape(
        QStringLiteral(R"(^\s*(phone|pad|none)\s*:\s*(\d{1,5}(?:\.\d+)?)\s*x\s*(\d{1,5}(?:\.\d+)?)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    DeviceProfile profile;
    const QString idiom = m.captured(1).toLower();
    // The pattern admits only three idioms, so whatever is neither pad nor none is phone.
    profile.idiom = idiom == QLatin1String("pad")    ? Idiom::Pad
                    : idiom == QLatin1String("none") ? Idiom::None
                                                     : Idiom::Phone;
    profile.screen = QSizeF(m.captured(2).toDouble(), m.captured(3).toDouble());
    // Sizes such as "0x480" or "0.5x480" pass the pattern but are rejected here.
    if (profile.screen.width() < 1 || profile.screen.height() < 1)
        return std::nullopt;
    return profile;
}

QString DeviceProfile::toString() const
{
    const char *name = idiom == Idiom::Pad ? "pad" : idiom == Idiom::None ? "none" : "phone";
    return QStringLiteral("%1:%2x%3").arg(QLatin1String(name)).arg(screen.width()).arg(screen.height());
}

const DeviceProfile &DeviceProfile::current()
{
    return profileInForce();
}

void DeviceProfile::setCurrent(const DeviceProfile &profile)
{
    profileInForce() = profile;
}

void DeviceProfile::reset()
{
    profileInForce() = DeviceProfile();
}

bool DeviceProfile::loadFromArguments(const QStringList &arguments)
{
    QString value;
    // The command-line value is used only when "--device" has an argument after it; a trailing
    // "--device" falls through to the environment.
    const qsizetype at = arguments.indexOf(QStringLiteral("--device"));
    if (at >= 0 && at + 1 < arguments.size())
        value = arguments.at(at + 1);
    else
        value = qEnvironmentVariable("SHOP_DEVICE");
    // No setting at all is not an error; the profile in force stays as it is.
    if (value.isEmpty())
        return true;
    const std::optional<DeviceProfile> parsed = parse(value);
    if (!parsed)
        return false;
    setCurrent(*parsed);
    return true;
}

DeviceProfileInfo DeviceProfile::requestInfo() const
{
    DeviceProfileInfo info;
    switch (idiom) {
    case Idiom::None:
        info.idiom = DeviceProfileInfo::Idiom::Unknown;
        break;
    case Idiom::Phone:
        info.idiom = DeviceProfileInfo::Idiom::Phone;
        break;
    case Idiom::Pad:
        info.idiom = DeviceProfileInfo::Idiom::Pad;
        break;
    }
    info.longerSide = longSide();
    return info;
}
