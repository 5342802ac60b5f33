// Takes the README's screenshots from the client's real window, run in this process against the
// service named in the configuration (scripts/screenshots runs the sandbox and this under Xvfb):
//
//   shop-screenshots [--config FILE] [--device phone:375x667] --out DIR --phone PHONE
//                    [--password-file FILE]
//
// The shop's password is read from the file (its first line), else from the environment variable
// SHOP_DEMO_PASSWORD; it is never taken on the command line, where every user of the machine could
// read it. The stored state is the user's own: run it with a home of its own (the script does).

#include "alertviewutil.h"
#include "appdelegate.h"
#include "config.h"
#include "deviceprofile.h"
#include "messagealertutil.h"
#include "navigator.h"
#include "platform.h"
#include "screenshotdriver.h"
#include "secretstore.h"
#include "shopapp.h"
#include "shopcentre.h"
#include "shoporders.h"
#include "startup.h"
#include "toastservice.h"
#include "uifont.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTextStream>

#include <optional>

namespace {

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

std::optional<QString> readPassword(const QStringList &arguments)
{
    if (const std::optional<QString> path = argumentValue(arguments, QStringLiteral("--password-file"))) {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    }
    if (qEnvironmentVariableIsSet("SHOP_DEMO_PASSWORD"))
        return qEnvironmentVariable("SHOP_DEMO_PASSWORD");
    return std::nullopt;
}

int usage(const QString &why)
{
    QTextStream(stderr) << "shop-screenshots: " << why << "\n"
                        << "usage: shop-screenshots [--config FILE] [--device phone:WxH] --out DIR --phone PHONE"
                           " [--password-file FILE]   (else SHOP_DEMO_PASSWORD)\n";
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // What is missing is said before anything else starts.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const std::optional<QString> out = argumentValue(arguments, QStringLiteral("--out"));
    const std::optional<QString> phone = argumentValue(arguments, QStringLiteral("--phone"));
    if (!out || !QDir(*out).exists())
        return usage(QStringLiteral("give an existing folder with --out"));
    if (!phone || phone->isEmpty())
        return usage(QStringLiteral("give the shop's phone with --phone"));
    const std::optional<QString> password = readPassword(arguments);
    if (!password || password->isEmpty())
        return usage(QStringLiteral("no password: give --password-file FILE or set SHOP_DEMO_PASSWORD"));

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("kelmora"));
    QGuiApplication::setApplicationName(QStringLiteral("shop-client"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("商户端"));
    Config::loadFromArguments(arguments);
    if (!DeviceProfile::loadFromArguments(arguments))
        return usage(QStringLiteral("unreadable device profile"));
    SecretStore *secrets = SecretStore::current();

    shopAppInit();
    shopOrdersInit();
    shopCentreInit();
    AppDelegate *delegate = AppDelegate::appDeg();
    delegate->setPlatform(Platform::desktop(Config::current(), PlatformOptions::fromArguments(arguments), &app));
    delegate->applicationStateChanged(QGuiApplication::applicationState());
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, delegate,
                     &AppDelegate::applicationStateChanged);

    UiFont::applyToApplication();
    QQmlApplicationEngine engine;
    shopAppSetUpEngine(&engine);
    engine.setInitialProperties({
        {QStringLiteral("navigator"), QVariant::fromValue(delegate->window())},
        {QStringLiteral("toast"), QVariant::fromValue(ToastService::instance())},
        {QStringLiteral("reloginAlert"), QVariant::fromValue(AlertViewUtil::sharedManager()->alertView())},
        {QStringLiteral("noticeAlert"), QVariant::fromValue(MessageAlertUtil::sharedManager()->alertView())},
    });
    engine.load(shopAppShellUrl());
    auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                   : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 2;

    Startup startup(delegate, secrets);
    ScreenshotDriver driver(window, *out, *phone, *password);
    QObject::connect(&startup, &Startup::firstFrameShown, &driver, [&driver] { driver.start(); });
    startup.start(window);
    return QGuiApplication::exec();
}
