/*
 * Builds the platform options and the desktop kit bundle. Options start from the struct's
 * defaults, then the built-in settings resource is read over them, then the chosen file; each key
 * replaces only what it names. Platform::desktop turns the service configuration and these options
 * into the reachability, push, wallet, messaging, map, dialer, keyboard and application objects,
 * all parented to the caller's object.
 */
#include "platform.h"

#include "config.h"
#include "desktopmapmanager.h"
#include "dialer.h"
#include "keyboard.h"
#include "mapmanager.h"
#include "messagingkit.h"
#include "platformapp.h"
#include "pushkit.h"
#include "reachability.h"
#include "walletkit.h"

#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace {
const QString DefaultFile = QStringLiteral(":/config/shop.conf");

// A missing, empty or non-numeric value gives nullopt rather than 0, so a half-written coordinate
// is never taken.
std::optional<double> degrees(const QSettings &settings, const QString &key)
{
    bool ok = false;
    const double value = settings.value(key).toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Only true, 1 or yes (any case, trimmed) count as true. Any other non-empty text, such as on,
// gives false, while a missing or empty key keeps the fallback.
bool flag(const QSettings &settings, const QString &key, bool fallback)
{
    const QString text = settings.value(key).toString().trimmed().toLower();
    if (text.isEmpty())
        return fallback;
    return text == u"true" || text == u"1" || text == u"yes";
}

// Reads the keys the file has over the given options.
PlatformOptions read(const QString &path, PlatformOptions options)
{
    if (!QFileInfo(path).isReadable())
        return options;
    const QSettings settings(path, QSettings::IniFormat);
    const auto latitude = degrees(settings, QStringLiteral("map/fixed_latitude"));
    const auto longitude = degrees(settings, QStringLiteral("map/fixed_longitude"));
    // The position changes only when both halves read. An out-of-range pair, such as latitude 95,
    // clears it to no position rather than keeping the default.
    if (latitude && longitude) {
        const QGeoCoordinate position(*latitude, *longitude);
        options.fixedPosition = position.isValid() ? std::optional(position) : std::nullopt;
    }
    // contains() tells an empty value from a missing key: nmea_file with nothing after it clears
    // an earlier file, while an absent key keeps it.
    if (settings.contains(QStringLiteral("map/nmea_file")))
        options.nmeaFile = settings.value(QStringLiteral("map/nmea_file")).toString().trimmed();
    options.useSystemPosition =
        flag(settings, QStringLiteral("map/system_position"), options.useSystemPosition);
    options.messagingAppInstalled =
        flag(settings, QStringLiteral("wechat/installed"), options.messagingAppInstalled);
    if (settings.contains(QStringLiteral("wallet/mode")))
        options.walletMode = settings.value(QStringLiteral("wallet/mode")).toString().trimmed();
    if (settings.contains(QStringLiteral("wallet/gateway_url")))
        options.walletGateway =
            QUrl(settings.value(QStringLiteral("wallet/gateway_url")).toString().trimmed());
    if (settings.contains(QStringLiteral("wallet/key_file")))
        options.walletKeyFile = settings.value(QStringLiteral("wallet/key_file")).toString().trimmed();
    return options;
}
} // namespace

PlatformOptions PlatformOptions::fromSettingsFile(const QString &path)
{
    Config::defaults(); // makes sure the built-in file is registered
    // Because the chosen file is read over the built-in result, a key the chosen file lacks keeps
    // the built-in value. An empty or unreadable path returns the built-in result as it stands.
    return read(path, read(DefaultFile, PlatformOptions()));
}

PlatformOptions PlatformOptions::fromArguments(const QStringList &arguments)
{
    QString path = qEnvironmentVariable("SHOP_CONFIG");
    // Starts at 1 to skip the program name. The last --config given wins over earlier ones and
    // over the environment, and a trailing --config with no value is ignored. For --config=FILE,
    // the text after its 9 characters is taken.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--config" && i + 1 < arguments.size())
            path = arguments.at(i + 1);
        else if (argument.startsWith(u"--config="))
            path = argument.mid(9);
    }
    return fromSettingsFile(path);
}

Platform Platform::desktop(const Config &config, const PlatformOptions &options, QObject *parent)
{
    Platform platform;
    auto *reachability = new DesktopReachability(nullptr, parent);
    reachability->setServiceHost(config.endpoint.host());
    ReachabilityMonitor::setShared(reachability);
    platform.reachability = reachability;
    auto *push = new DesktopPushKit(parent);
    // The push service's channel lies beside the service's endpoint (the sandbox's "/push").
    QUrl channel = config.endpoint;
    if (channel.isValid() && !channel.host().isEmpty()) {
        channel.setScheme(channel.scheme() == QLatin1String("https") ? QStringLiteral("wss")
                                                                     : QStringLiteral("ws"));
        channel.setPath(QStringLiteral("/push"));
        channel.setQuery(QString());
        push->setChannelUrl(channel);
    }
    platform.push = push;
    DesktopWalletKit::Options wallet;
    if (const std::optional<WalletMode> mode = walletModeFromText(options.walletMode))
        wallet.mode = *mode;
    else
        qWarning() << "unknown wallet mode" << options.walletMode << "- the wallet approves payments";
    wallet.gateway = options.walletGateway.isValid() && !options.walletGateway.isEmpty()
                         ? options.walletGateway
                         : config.endpoint.resolved(QUrl(QStringLiteral("/wallet/pay")));
    wallet.keyFile = options.walletKeyFile;
    platform.wallet = new DesktopWalletKit(wallet, parent);
    platform.messaging = new DesktopMessagingKit(options.messagingAppInstalled, parent);
    MapOptions map;
    map.geocoderUrl = config.geocoderUrl;
    map.fixedPosition = options.fixedPosition;
    map.nmeaFile = options.nmeaFile;
    map.useSystemPosition = options.useSystemPosition;
    platform.map = new DesktopMapManager(map, parent);
    platform.dialer = new DesktopDialer(parent);
    platform.keyboard = new DesktopKeyboardSource(parent);
    platform.application = new PlatformApp(parent);
    return platform;
}
