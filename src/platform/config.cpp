/*
 * Loads the application's Config from INI settings files. Built-in defaults are read once from a
 * compiled resource and cached, and an optional file's keys then override them one by one.
 * current() fills a process-wide slot on first use, from the SHOP_CONFIG variable or the defaults.
 * loadFromArguments sets that slot from a --config argument first and the variable second. Small
 * helpers turn QSettings values into text, URLs or booleans, each with a fallback.
 */
#include "config.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// The resource lives in a static library: register it explicitly so that it is present whatever the
// linker keeps. Q_INIT_RESOURCE must be called outside any namespace.
static void initConfigResource()
{
    Q_INIT_RESOURCE(config);
}

namespace {

const QString DefaultFile = QStringLiteral(":/config/shop.conf");

std::optional<Config> &currentSlot()
{
    // A function-local static, created on the first call and shared by current() and setCurrent().
    static std::optional<Config> current;
    return current;
}

// A value as text. QSettings turns an unquoted value with commas into a list; join it back.
QString textValue(const QSettings &settings, const QString &key, const QString &fallback)
{
    const QVariant v = settings.value(key);
    // Only an absent key falls back; a key present with an empty value gives empty text here.
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(u',');
    return v.toString().trimmed();
}

QUrl urlValue(const QSettings &settings, const QString &key, const QUrl &fallback)
{
    const QVariant v = settings.value(key);
    if (!v.isValid())
        return fallback;
    // The text is read again through textValue, so a URL split at its commas is joined back and
    // trimmed.
    return QUrl(textValue(settings, key, QString()));
}

bool boolValue(const QSettings &settings, const QString &key, bool fallback)
{
    // The match ignores case, so "True" and "YES" count as true; any other non-empty text, such as
    // "0" or "no", gives false, and empty text keeps the fallback.
    const QString text = textValue(settings, key, QString()).toLower();
    if (text.isEmpty())
        return fallback;
    return text == u"true" || text == u"1" || text == u"yes";
}

// Reads the settings file over the given base values: keys the file lacks keep the base value.
Config read(QSettings &settings, const Config &base)
{
    // Fields not read below keep their default Config value rather than the one from base.
    Config c;
    c.endpoint = urlValue(settings, QStringLiteral("service/endpoint"), base.endpoint);
    c.appKey = textValue(settings, QStringLiteral("service/app_key"), base.appKey);
    c.appSession = textValue(settings, QStringLiteral("service/app_session"), base.appSession);
    c.signSecret = textValue(settings, QStringLiteral("service/sign_secret"), base.signSecret);
    c.appVersion = textValue(settings, QStringLiteral("service/app_version"), base.appVersion);
    c.productionEndpoint =
        urlValue(settings, QStringLiteral("service/production_endpoint"), base.productionEndpoint);
    c.testEndpoint = urlValue(settings, QStringLiteral("service/test_endpoint"), base.testEndpoint);
    c.mapKey = textValue(settings, QStringLiteral("map/key"), base.mapKey);
    c.geocoderUrl = urlValue(settings, QStringLiteral("map/geocoder_url"), base.geocoderUrl);
    c.wxAppId = textValue(settings, QStringLiteral("wechat/app_id"), base.wxAppId);
    c.pushAppKey = textValue(settings, QStringLiteral("push/app_key"), base.pushAppKey);
    c.pushChannel = textValue(settings, QStringLiteral("push/channel"), base.pushChannel);
    c.pushProduction = boolValue(settings, QStringLiteral("push/production"), base.pushProduction);
    c.servicePhone = textValue(settings, QStringLiteral("shop/service_phone"), base.servicePhone);
    return c;
}

} // namespace

Config Config::defaults()
{
    // The lambda runs only once, on the first call; each call then returns a copy of the cached
    // result.
    static const Config builtIn = [] {
        initConfigResource();
        Config base;
        base.appVersion = QStringLiteral("1.0.0");
        // Without the resource, the defaults carry only appVersion and leave every other field at
        // its default.
        if (!QFileInfo(DefaultFile).isReadable()) {
            qWarning("Config: the built-in default configuration is missing");
            return base;
        }
        QSettings settings(DefaultFile, QSettings::IniFormat);
        return read(settings, base);
    }();
    return builtIn;
}

Config Config::fromFile(const QString &path)
{
    const QFileInfo info(path);
    // An empty path, a directory or an unreadable file falls back to the built-in defaults with a
    // warning.
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) {
        qWarning("Config: cannot read %s; using the built-in configuration", qPrintable(path));
        return defaults();
    }
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        qWarning("Config: %s is not a valid settings file; using the built-in configuration",
                 qPrintable(path));
        return defaults();
    }
    // With the defaults as the base, the file only replaces the keys it actually contains.
    return read(settings, defaults());
}

const Config &Config::current()
{
    std::optional<Config> &slot = currentSlot();
    // The slot is filled on the first call only; the returned reference points at the slot, so a
    // later setCurrent changes what it shows.
    if (!slot) {
        const QString path = qEnvironmentVariable("SHOP_CONFIG");
        slot = path.isEmpty() ? defaults() : fromFile(path);
    }
    return *slot;
}

void Config::setCurrent(const Config &config)
{
    currentSlot() = config;
}

void Config::loadFromArguments(const QStringList &arguments)
{
    QString path;
    bool given = false;
    // The last --config wins; for example, "--config a.conf --config=b.conf" loads b.conf.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == u"--config") {
            // "--config" without a file name counts as a file that cannot be read.
            path = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
            given = true;
            // The file name is skipped so it is not read as another option.
            ++i;
        } else if (arg.startsWith(u"--config=")) {
            // mid(9) drops the nine characters of "--config=", so "--config=a.conf" gives
            // "a.conf".
            path = arg.mid(9);
            given = true;
        }
    }
    if (given) {
        setCurrent(fromFile(path));
        return;
    }
    // With no argument given, the variable is used, otherwise the defaults, and either replaces
    // whatever the slot held before.
    const QString envPath = qEnvironmentVariable("SHOP_CONFIG");
    setCurrent(envPath.isEmpty() ? defaults() : fromFile(envPath));
}
