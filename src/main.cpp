// The shop client: one window against the service named in the configuration.
//
//   shop-client [--config FILE] [--device phone:375x667] [--open-url URL] [--notice FILE] [--help]
//
// The client runs once per user: a second invocation with --open-url or --notice hands its argument
// to the running client and exits. Given to the first invocation, they become its launch options.
// --help lists the options and exits before anything else starts.

#include "alertviewutil.h"
#include "appdelegate.h"
#include "config.h"
#include "deviceprofile.h"
#include "dialalertutil.h"
#include "instancechannel.h"
#include "messagealertutil.h"
#include "navigator.h"
#include "platform.h"
#include "pushkit.h"
#include "secretstore.h"
#include "shopapp.h"
#include "shopcentre.h"
#include "shoporders.h"
#include "startup.h"
#include "toastservice.h"
#include "uifont.h"
#include "walletkit.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>
#include <optional>

Q_LOGGING_CATEGORY(lcMain, "shop.main")

namespace {

const char Usage[] =
    "Usage: shop-client [options]\n"
    "\n"
    "The shop client: one window against the service named in its settings file. It runs once per\n"
    "user: a second start with --open-url or --notice hands that to the running client and exits,\n"
    "a second start without them leaves the running client alone.\n"
    "\n"
    "Options:\n"
    "  --config FILE       the settings file (service endpoint, keys); else $SHOP_CONFIG, else the\n"
    "                      built-in one, which points at the sandbox on 127.0.0.1:8790\n"
    "  --device IDIOM:WxH  the device to lay the screens out for: phone, pad or none, and its size in\n"
    "                      points (e.g. phone:320x568, pad:768x1024); else $SHOP_DEVICE, else\n"
    "                      phone:375x667\n"
    "  --open-url URL      a return address from the wallet (comkelmorashopo2o://safepay/... or\n"
    "                      comkelmorashopo2o://platformapi/...)\n"
    "  --notice FILE       a pushed notice as a JSON file of at most 256 KiB: a remote notice\n"
    "                      {\"aps\":{\"badge\":1},\"push_data\":\"...\"} or an in-app message\n"
    "                      {\"content\":\"...\"}\n"
    "  -h, --help          show this text and exit\n"
    "\n"
    "--config, --open-url and --notice also take the form --name=VALUE. Qt's own options (such as\n"
    "-platform offscreen) are taken as well. QT_LOGGING_RULES=\"shop.service.answers.debug=true\"\n"
    "writes each answer of the service but the sign-in answer to the log.\n";

// Whether the command line asks for the options; looked at before anything starts.
bool helpAsked(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

std::optional<QString> argumentValue(const QStringList &arguments, const QString &name)
{
    const QString prefix = name + QLatin1Char('=');
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == name && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (arguments.at(i).startsWith(prefix))
            return arguments.at(i).mid(prefix.size());
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    // No window, no hand-over to a running client: only the list of options.
    if (helpAsked(argc, argv)) {
        std::fputs(Usage, stdout);
        return 0;
    }

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("kelmora"));
    QGuiApplication::setApplicationName(QStringLiteral("shop-client"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("商户端"));
    const QStringList arguments = QGuiApplication::arguments();

    // A second invocation hands its address or notice to the running client.
    if (InstanceChannel::tryForward(arguments))
        return 0;
    // The client runs once per user: a plain second start leaves the running window alone.
    if (InstanceChannel::isRunning()) {
        qCInfo(lcMain) << "the client is already running";
        return 0;
    }

    Config::loadFromArguments(arguments);
    if (!DeviceProfile::loadFromArguments(arguments))
        qCWarning(lcMain) << "unreadable device profile, the default phone is used";

    // The credential store starts reading now (the desktop's secret service answers later); the
    // stored session it holds decides the first screen.
    SecretStore *secrets = SecretStore::current();

    InstanceChannel channel;
    if (!channel.listen())
        qCWarning(lcMain) << "another client holds the instance channel; addresses are not forwarded here";

    shopAppInit();
    shopOrdersInit();
    shopCentreInit();

    AppDelegate *delegate = AppDelegate::appDeg();
    const Platform platform =
        Platform::desktop(Config::current(), PlatformOptions::fromArguments(arguments), &app);
    delegate->setPlatform(platform);
    // Return addresses opened inside the client (the desktop wallet's) reach the delegate.
    ReturnAddressHandler returnAddresses([delegate](const QUrl &url) { delegate->openUrl(url); });

    delegate->applicationStateChanged(QGuiApplication::applicationState());
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, delegate,
                     &AppDelegate::applicationStateChanged);

    // Launch options from the command line.
    QVariantMap options;
    std::optional<QUrl> openedWith;
    // The address passes the check the hand-over applies to a forwarded one.
    if (const std::optional<QUrl> url = InstanceChannel::openUrlArgument(arguments)) {
        openedWith = url;
        options.insert(AppDelegate::LaunchUrlKey, *openedWith);
    }
    std::optional<QVariantMap> laterNotice;
    if (const std::optional<QString> file = argumentValue(arguments, QStringLiteral("--notice"))) {
        QString error;
        if (const std::optional<QVariantMap> notice = InstanceChannel::readNoticeFile(*file, &error)) {
            if (notice->contains(QStringLiteral("push_data")) || notice->contains(QStringLiteral("aps")))
                options.insert(AppDelegate::LaunchRemoteNotificationKey, *notice);
            else
                laterNotice = notice;
        } else {
            qCWarning(lcMain).noquote() << "notice file not read:" << error;
        }
    }

    UiFont::applyToApplication();
    QQmlApplicationEngine engine;
    shopAppSetUpEngine(&engine);
    engine.setInitialProperties({
        {QStringLiteral("navigator"), QVariant::fromValue(delegate->window())},
        {QStringLiteral("toast"), QVariant::fromValue(ToastService::instance())},
        {QStringLiteral("reloginAlert"), QVariant::fromValue(AlertViewUtil::sharedManager()->alertView())},
        {QStringLiteral("noticeAlert"), QVariant::fromValue(MessageAlertUtil::sharedManager()->alertView())},
        {QStringLiteral("dialAlert"), QVariant::fromValue(DialAlertUtil::sharedManager()->alertView())},
    });
    engine.load(shopAppShellUrl());
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());

    // The launch waits for the credential store; the window shows with its first screen in place.
    Startup startup(delegate, secrets);
    QObject::connect(&startup, &Startup::launched, delegate, [&] {
        // As the platform does after a launch by address: the address follows the launch.
        if (openedWith)
            delegate->openUrl(*openedWith);
        if (laterNotice)
            platform.push->deliverNotice(*laterNotice);
        QObject::connect(&channel, &InstanceChannel::openUrlRequested, delegate, &AppDelegate::openUrl);
        QObject::connect(&channel, &InstanceChannel::noticeReceived, platform.push,
                         [push = platform.push](const QVariantMap &notice) { push->deliverNotice(notice); });
    });
    startup.start(window, options);

    return QGuiApplication::exec();
}
