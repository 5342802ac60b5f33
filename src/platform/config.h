#pragma once

#include <QString>
#include <QUrl>

// The client build's configuration values, read from one INI settings file.
// The default file (resources/shop.conf, built in) points at the sandbox service on loopback; the
// environment variable SHOP_CONFIG or the command-line option --config FILE selects another.
struct Config
{
    QUrl endpoint;               // [service] endpoint, e.g. http://127.0.0.1:8790/rest (https works)
    QString appKey;              // [service] app_key, 32 hex digits
    QString appSession;          // [service] app_session, 32 hex digits (a fixed client value)
    QString signSecret;          // [service] sign_secret, 32 hex digits
    QString appVersion;          // [service] app_version, "1.0.0"
    QUrl productionEndpoint;     // [service] production_endpoint: the live service (the about page hides
                                 // the version there)
    QUrl testEndpoint;           // [service] test_endpoint: the test service
    QString mapKey;              // [map] key
    QUrl geocoderUrl;            // [map] geocoder_url
    QString wxAppId;             // [wechat] app_id
    QString pushAppKey;          // [push] app_key
    QString pushChannel;         // [push] channel
    bool pushProduction = false; // [push] production
    QString servicePhone;        // [shop] service_phone, "4005550123"

    // Reads a settings file; missing keys keep the built-in default file's values.
    static Config fromFile(const QString &path);
    // The built-in default configuration.
    static Config defaults();

    // The configuration in force (loaded on first use from SHOP_CONFIG or the defaults).
    static const Config &current();
    static void setCurrent(const Config &config);
    // Picks the file from "--config FILE" (or "--config=FILE") in the arguments, else SHOP_CONFIG, else
    // the defaults. A file that cannot be read gives the defaults and a warning.
    static void loadFromArguments(const QStringList &arguments);
};
