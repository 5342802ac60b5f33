/*
 * Drives the about-us screen: construction fixes the logo's top offset from the device's longer
 * side and a version line from the configured endpoint, then loading sets the back button, title
 * and grey background, and the back button pops the screen.
 */
#include "aboutuscontroller.h"

#include "config.h"
#include "kmrlayout.h"

#include <QHostAddress>

namespace {
bool sameService(const QUrl &a, const QUrl &b)
{
    // Trailing slashes are ignored, and an empty second URL never matches, so an unset endpoint is
    // never taken as the current one.
    return !b.isEmpty() && a.adjusted(QUrl::StripTrailingSlash) == b.adjusted(QUrl::StripTrailingSlash);
}

bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}
} // namespace

qreal AboutUsController::logoTopFor(const DeviceProfile &device)
{
    // A longer side of 568 gives 100; 667 gives 145.
    return device.longSide() <= 568 ? 100 : 145;
}

std::optional<QString> AboutUsController::versionTextFor(const Config &config)
{
    // Production shows no version line; test and loopback show a labelled version; any other
    // endpoint gives an empty text rather than nothing.
    if (sameService(config.endpoint, config.productionEndpoint))
        return std::nullopt;
    if (sameService(config.endpoint, config.testEndpoint))
        return QStringLiteral("测试环境:%1").arg(config.appVersion);
    if (isLoopback(config.endpoint))
        return QStringLiteral("本地环境:%1").arg(config.appVersion);
    return QString();
}

AboutUsController::AboutUsController(QObject *parent)
    : KmrBaseController(parent), m_logoTop(logoTopFor(DeviceProfile::current())),
      m_versionText(versionTextFor(Config::current()))
{
}

void AboutUsController::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    setNavigationLeft(BackImage, [this] { click(); });
    setTitle(QStringLiteral("关于我们"));
    setBackgroundColor(KmrLayout::colorWithHex(0xE6E6E6));
}

void AboutUsController::click()
{
    pop(true);
}
