#pragma once

#include <QGeoCoordinate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QObject;
class ReachabilityMonitor;
class PushKit;
class WalletKit;
class MessagingKit;
class MapManager;
class Dialer;
class KeyboardSource;
class PlatformApp;
struct Config;

// Settings of the desktop stand-ins that are not part of the client's build configuration.
// Read from the same settings file:
//   [map]    fixed_latitude, fixed_longitude (the position used without a positioning source),
//            nmea_file (an NMEA log replayed as the device position), system_position (true)
//   [wechat] installed (false)
//   [wallet] mode (approve; see WalletMode), gateway_url (the wallet's far end; by default
//            /wallet/pay beside the service endpoint), key_file (the wallet's own key, which the far
//            end shares; by default WalletKey::defaultPath())
struct PlatformOptions
{
    // Without a setting: the demo shop's street in the sandbox's demo city.
    std::optional<QGeoCoordinate> fixedPosition = QGeoCoordinate(22.540503, 113.934528);
    QString nmeaFile;
    bool useSystemPosition = true;
    bool messagingAppInstalled = false;
    QString walletMode = QStringLiteral("approve");
    QUrl walletGateway;
    QString walletKeyFile; // empty: the default

    static PlatformOptions fromSettingsFile(const QString &path);
    // The file chosen as the configuration is: "--config FILE", else $SHOP_CONFIG; else defaults.
    static PlatformOptions fromArguments(const QStringList &arguments);
};

// The outside kits the client uses, as one bundle handed to the application delegate.
// The pointers are never null; the objects belong to the parent given to the factory (or to the
// test that made them).
struct Platform
{
    ReachabilityMonitor *reachability = nullptr;
    PushKit *push = nullptr;
    WalletKit *wallet = nullptr;
    MessagingKit *messaging = nullptr;
    MapManager *map = nullptr;
    Dialer *dialer = nullptr;
    KeyboardSource *keyboard = nullptr;
    PlatformApp *application = nullptr;

    // The desktop set, children of parent. Its reachability monitor becomes the shared one; its
    // network information backend is loaded by DesktopReachability::loadBackend() (the program does
    // that after its first frame).
    static Platform desktop(const Config &config, const PlatformOptions &options, QObject *parent);
};
