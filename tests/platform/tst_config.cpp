/*
 * Checks how Config is put together. Defaults come from a file built into the library, and a
 * config file overrides only the keys it names. loadFromArguments picks that file from --config
 * (either spelling) or else from SHOP_CONFIG, and falls back to the defaults with a warning when
 * the file can't be read. All slots write their files into one temporary directory owned by the
 * test object. init unsets SHOP_CONFIG and makes the defaults current, so each slot starts from
 * the built-in values.
 */
#include "config.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

class TestConfig : public QObject
{
    Q_OBJECT

private:
    // One directory for the whole object: files from earlier slots stay, and a reused name is
    // overwritten because WriteOnly truncates.
    QTemporaryDir m_dir;

    QString writeFile(const QString &name, const QByteArray &contents)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        // A file that can't be written stops the whole run, not just one slot.
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(contents);
        return path;
    }

private slots:
    void init()
    {
        qunsetenv("SHOP_CONFIG");
        Config::setCurrent(Config::defaults());
    }

    // The built-in file is embedded in the library and needs no source tree.
    void defaultsComeFromTheBuiltInFile()
    {
        const Config c = Config::defaults();
        QCOMPARE(c.endpoint, QUrl("http://127.0.0.1:8790/rest"));
        QCOMPARE(c.geocoderUrl, QUrl("http://127.0.0.1:8790/geocoder/v2/"));
        QCOMPARE(c.servicePhone, "4005550123");
        QCOMPARE(c.appVersion, "1.0.0");
        QCOMPARE(c.pushProduction, false);
        // Keys are checked only for shape, 32 lower-case hex digits, and for being distinct from
        // one another.
        const QRegularExpression hex32("^[0-9a-f]{32}$");
        QVERIFY(hex32.match(c.appKey).hasMatch());
        QVERIFY(hex32.match(c.appSession).hasMatch());
        QVERIFY(hex32.match(c.signSecret).hasMatch());
        QVERIFY(c.appKey != c.appSession && c.appKey != c.signSecret);
        QVERIFY(!c.mapKey.isEmpty() && !c.wxAppId.isEmpty() && !c.pushAppKey.isEmpty());
        QVERIFY(!c.pushChannel.isEmpty());
    }

    // A file overrides what it names; everything else keeps the built-in value.
    void fileOverridesItsKeys()
    {
        // Keys live in sections: service, push and shop; names not given here keep their built-in
        // values.
        const QString path = writeFile("partial.conf", "[service]\n"
                                                       "endpoint=https://shop.example.test:8443/rest\n"
                                                       "sign_secret=00112233445566778899aabbccddeeff\n"
                                                       "[push]\nproduction=true\n"
                                                       "[shop]\nservice_phone=4001234567\n");
        const Config c = Config::fromFile(path);
        const Config d = Config::defaults();
        QCOMPARE(c.endpoint, QUrl("https://shop.example.test:8443/rest"));
        QCOMPARE(c.signSecret, "00112233445566778899aabbccddeeff");
        QCOMPARE(c.pushProduction, true);
        QCOMPARE(c.servicePhone, "4001234567");
        QCOMPARE(c.appKey, d.appKey);
        QCOMPARE(c.appSession, d.appSession);
        QCOMPARE(c.appVersion, d.appVersion);
        QCOMPARE(c.geocoderUrl, d.geocoderUrl);
        QCOMPARE(c.wxAppId, d.wxAppId);
    }

    void argumentsSelectTheFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("fromFile");
        // '@' stands for the file's path and is replaced before loading.
        QTest::newRow("--config FILE") << QStringList{"shop-client", "--config", "@"} << true;
        QTest::newRow("--config=FILE") << QStringList{"shop-client", "--config=@"} << true;
        QTest::newRow("among others")
            << QStringList{"shop-client", "--notice", "x.json", "--config", "@"} << true;
        // With no --config and SHOP_CONFIG unset by init, the built-in version stays.
        QTest::newRow("none") << QStringList{"shop-client"} << false;
    }

    void argumentsSelectTheFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, fromFile);
        const QString path = writeFile("args.conf", "[service]\napp_version=2.3.4\n");
        arguments.replaceInStrings("@", path);
        Config::loadFromArguments(arguments);
        QCOMPARE(Config::current().appVersion, fromFile ? "2.3.4" : "1.0.0");
    }

    // The argument wins over the environment; without it the environment decides.
    void environmentSelectsTheFile()
    {
        const QString envPath = writeFile("env.conf", "[service]\napp_version=9.9.9\n");
        const QString argPath = writeFile("arg.conf", "[service]\napp_version=3.0.0\n");
        qputenv("SHOP_CONFIG", envPath.toLocal8Bit());
        Config::loadFromArguments({"shop-client"});
        QCOMPARE(Config::current().appVersion, "9.9.9");
        // The argument wins even while SHOP_CONFIG still points at another file.
        Config::loadFromArguments({"shop-client", "--config", argPath});
        QCOMPARE(Config::current().appVersion, "3.0.0");
        // init also unsets it, but clearing it here keeps a failed comparison above from affecting
        // later slots.
        qunsetenv("SHOP_CONFIG");
    }

    void unreadableFileFallsBackToDefaults_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("missing file") << QStringList{"shop-client", "--config", "/nonexistent/shop.conf"};
        // A directory can't be read as a file, so it takes the fallback too.
        QTest::newRow("a directory") << QStringList{"shop-client", "--config", "/tmp"};
        QTest::newRow("no file name") << QStringList{"shop-client", "--config"};
    }

    void unreadableFileFallsBackToDefaults()
    {
        QFETCH(QStringList, arguments);
        // The current config is changed first, so the check shows a failed load restores the
        // defaults rather than keeping the previous config.
        Config changed = Config::defaults();
        changed.appVersion = "0.0.1";
        Config::setCurrent(changed);
        // Every row must log this warning; a missing one fails the row.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Config: cannot read"));
        Config::loadFromArguments(arguments);
        QCOMPARE(Config::current().appVersion, "1.0.0");
        QCOMPARE(Config::current().endpoint, Config::defaults().endpoint);
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
