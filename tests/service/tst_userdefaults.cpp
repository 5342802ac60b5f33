/*
 * Tests the UserDefaults store and the ShopInfo record kept in it, used the way the application
 * uses them. Values are written through UserDefaults::standard() to a settings file under the test
 * data folder, while the session token goes to a SealedFileSecretStore on the credentials file
 * beside it. restart() drops the store and makes a new secret store, so every value read
 * afterwards comes from disk. init clears the folder before each test, and cleanup unregisters the
 * secret store before destroying it. The tests cover type-exact round trips, absent versus empty
 * values, keeping the token out of clear text, skipping unchanged writes, file modes, sign-out,
 * and ShopInfo's null stripping, depth limit and shop matching.
 */
#include "jsontestutil.h"
#include "qvjsonutility.h"
#include "records.h"
#include "secretstore.h"
#include "userdefaults.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Builds depth object levels around the string "leaf"; depth 0 returns the bare string. Each level
// also gets a null member "gone", so a test can check that nulls are stripped at every level.
JsonValue nested(int depth)
{
    JsonValue v = JsonValue("leaf");
    for (int i = 0; i < depth; ++i) {
        JsonObject o;
        o.insert("n", v);
        o.insert("gone", JsonValue(nullptr));
        v = JsonValue(o);
    }
    return v;
}

const QString Token = QStringLiteral("sess-7d1e0b55c2a94f6e");

} // namespace

// The store as the application uses it: UserDefaults::standard() on a file in the test data location,
// with the session token in a sealed file beside it. "Restarting" drops both and loads them again.
class TestUserDefaults : public QObject
{
    Q_OBJECT

private:
    QString m_dataDir;
    // Owned here and handed to SecretStore::setCurrent as a raw pointer, so it must stay alive
    // while it is registered; cleanup unregisters it before resetting it.
    std::unique_ptr<SealedFileSecretStore> m_secrets;

    // Simulates a fresh application start. A new store on the same credentials file can only
    // return the token by reading it back from disk.
    void restart()
    {
        UserDefaults::setStandardPath(QString()); // syncs and drops the store
        m_secrets = std::make_unique<SealedFileSecretStore>(m_dataDir + "/credentials");
        SecretStore::setCurrent(m_secrets.get());
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(!m_dataDir.isEmpty());
    }

    void init()
    {
        // The store is dropped, and so synced, before the folder is deleted, so nothing left over
        // is written into the new empty folder.
        UserDefaults::setStandardPath(QString());
        QDir(m_dataDir).removeRecursively();
        restart();
        // Confirms the settings file lies inside the folder that init just emptied.
        QVERIFY(UserDefaults::standardPath().startsWith(m_dataDir));
    }

    void cleanup()
    {
        UserDefaults::setStandardPath(QString());
        SecretStore::setCurrent(nullptr);
        m_secrets.reset();
    }

    void cleanupTestCase() { QDir(m_dataDir).removeRecursively(); }

    // Every value comes back with its type and exact text after a restart.
    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<JsonValue>("value");
        QTest::newRow("text") << "push_token" << JsonValue("1a0018970a8b1c2d");
        QTest::newRow("empty text") << "push_token" << JsonValue("");
        QTest::newRow("intro flag") << "isFirstStart" << JsonValue("111");
        // The integer does not fit a signed 64-bit value, and the later text check requires every
        // digit to survive.
        QTest::newRow("big integer") << "shop_id" << parse("[12345678901234567890]").at(0);
        // The text check requires the trailing zero to be kept.
        QTest::newRow("12.5") << "session_expire_time" << parse("[12.50]").at(0);
        QTest::newRow("negative") << "x" << JsonValue(-3);
        QTest::newRow("true") << "x" << JsonValue(true);
        QTest::newRow("false") << "x" << JsonValue(false);
        QTest::newRow("null") << "x" << JsonValue(nullptr);
        // The type check keeps this text from coming back as a number.
        QTest::newRow("number-looking text") << "shop_id" << JsonValue("42");
        // Characters the INI format treats specially, plus a newline.
        QTest::newRow("INI specials") << "x" << JsonValue("a,b;c=d \"q\" @at\\ [x] #h\n2");
        QTest::newRow("non-ASCII") << "x" << JsonValue("老王面馆 🍜");
        QTest::newRow("array") << "x" << parse(R"([[1,"2",{"a":[]}]])").at(0);
        QTest::newRow("object") << "shopInfo" << parse(R"({"b":1,"a":{"z":"2","y":[true]}})");
        // shop_session rows go through the secret store; both a string and a number must keep
        // their type.
        QTest::newRow("session text") << "shop_session" << JsonValue(Token);
        QTest::newRow("session number") << "shop_session" << JsonValue(987654321);
    }
    void valuesRoundTrip()
    {
        QFETCH(QString, key);
        QFETCH(JsonValue, value);
        QVERIFY(UserDefaults::standard().setValue(key, value));
        // Checked once in memory and again after a restart, for type, value and exact text.
        QCOMPARE(UserDefaults::standard().value(key), value);
        restart();
        QVERIFY(UserDefaults::standard().contains(key));
        const JsonValue back = UserDefaults::standard().value(key);
        QCOMPARE(back.type(), value.type());
        QCOMPARE(back, value);
        QCOMPARE(back.text(), value.text());
    }

    void absentDiffersFromEmpty()
    {
        UserDefaults &d = UserDefaults::standard();
        for (const QString &key : {QString("push_token"), QString("shop_session")}) {
            QVERIFY(!d.contains(key));
            // A key that was never set reads as undefined, while an empty string counts as
            // present.
            QVERIFY(d.value(key).isUndefined());
            d.setValue(key, JsonValue(""));
            QVERIFY(d.contains(key));
            QVERIFY(d.value(key).isString());
            d.remove(key);
            QVERIFY(!d.contains(key));
            d.setValue(key, JsonValue("v"));
            d.setValue(key, JsonValue()); // Undefined removes
            QVERIFY(!d.contains(key));
        }
        // Text that is not ours reads as absent rather than as a wrong value.
        d.sync();
        QFile ini(d.fileName());
        QVERIFY(ini.open(QIODevice::Append));
        // An INI value that is not JSON text.
        ini.write("\n[General]\npush_token=not json\n");
        ini.close();
        restart();
        QVERIFY(UserDefaults::standard().value("push_token").isUndefined());
    }

    // The token is never in the settings file, nor in clear in any file written under the data
    // location; it still comes back after a restart.
    void sessionNeverInClear()
    {
        UserDefaults &d = UserDefaults::standard();
        d.setValue("shop_id", JsonValue(42));
        d.setValue("shop_session", JsonValue(Token));
        d.setValue("session_expire_time", JsonValue("2024-01-31 00:00:00"));
        d.setValue("push_token", JsonValue("1a0018970a8b1c2d"));
        // The shop record is saved as well, so its file is part of the scan below.
        ShopInfo::save(fixture("rec_shop.json"));
        d.sync();
        restart();
        // The token can only come from the sealed store, since the settings file must not hold it.
        QCOMPARE(UserDefaults::standard().value("shop_session").text(), Token);

        const QByteArray settings = [&] {
            QFile f(UserDefaults::standard().fileName());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(settings.contains("shop_id"));
        QVERIFY(!settings.contains("shop_session"));

        // The token in the forms it could leak as: raw UTF-8, Base64, hex, UTF-16 bytes, and the
        // part after its prefix on its own.
        const QList<QByteArray> forms = {
            Token.toUtf8(), Token.toUtf8().toBase64(), Token.toUtf8().toHex(),
            QByteArray(reinterpret_cast<const char *>(Token.utf16()), Token.size() * 2),
            QByteArray("7d1e0b55c2a94f6e")};
        // Hidden and system files and subfolders are included, so the scan covers every file in
        // the data folder.
        QDirIterator it(m_dataDir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            ++files;
            for (const QByteArray &form : forms)
                QVERIFY2(!bytes.contains(form), qPrintable(it.filePath()));
        }
        QVERIFY(files >= 3); // settings, key, sealed secrets
    }

    // A start that stores what is already stored (the push token at every start), a removal of what
    // is not there and the exit write nothing: the file is the one the last change wrote (QSettings
    // replaces the file on every write, so its inode tells). A changed value does replace it.
    void unchangedValuesAreNotWritten_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<JsonValue>("value");
        QTest::addColumn<bool>("written");
        QTest::newRow("same push token") << "push_token" << JsonValue("1a0018970a8b1c2d") << false;
        QTest::newRow("same shop id") << "shop_id" << JsonValue(42) << false;
        // Removing a key that is not stored must not rewrite the file.
        QTest::newRow("missing key removed") << "session_expire_time" << JsonValue() << false;
        QTest::newRow("new push token") << "push_token" << JsonValue("1a0018970a8b1c2e") << true;
        // Text "42" differs from the number 42, so this counts as a change and the file is
        // written.
        QTest::newRow("shop id as text") << "shop_id" << JsonValue("42") << true;
    }
    void unchangedValuesAreNotWritten()
    {
        QFETCH(QString, key);
        QFETCH(JsonValue, value);
        QFETCH(bool, written);
        // The baseline is written and then reloaded, so the file on disk holds exactly these two
        // values.
        UserDefaults::standard().setValue("push_token", JsonValue("1a0018970a8b1c2d"));
        UserDefaults::standard().setValue("shop_id", JsonValue(42));
        restart();
        // Returns 0 when stat fails, so a missing file cannot pass for an unchanged one.
        const auto inode = [] {
            struct stat st = {};
            return ::stat(QFile::encodeName(UserDefaults::standardPath()).constData(), &st) == 0 ? st.st_ino
                                                                                                 : 0;
        };
        const ino_t before = inode();
        QVERIFY(before != 0);
        UserDefaults::standard().setValue(key, value);
        UserDefaults::standard().sync();
        restart(); // the exit
        QCOMPARE(inode() != before, written);
        // The value must read back after the restart either way; for the removal row that is
        // undefined.
        QCOMPARE(UserDefaults::standard().value(key), value);
    }

    // The file holds the shop's details: it is for the user alone (0600 in a 0700 folder), also when
    // an earlier run left it and its folder open to everyone; its values stay.
    void fileIsForTheUserAlone_data()
    {
        QTest::addColumn<bool>("leftOpen");
        QTest::newRow("first start") << false;
        QTest::newRow("left open to everyone") << true;
    }
    void fileIsForTheUserAlone()
    {
        QFETCH(bool, leftOpen);
        const QByteArray file = QFile::encodeName(UserDefaults::standardPath());
        const QByteArray folder = QFile::encodeName(m_dataDir);
        const auto mode = [](const QByteArray &path) {
            struct stat st = {};
            // Masked to the permission bits, including setuid, setgid and sticky, so the
            // comparison is exact; -1 if stat fails.
            return ::stat(path.constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        };
        if (leftOpen) {
            UserDefaults::standard().setValue("push_token", JsonValue("p"));
            restart();
            QCOMPARE(::chmod(file.constData(), 0644), 0);
            QCOMPARE(::chmod(folder.constData(), 0755), 0);
            // Opening up the modes must not cost the stored value.
            QCOMPARE(UserDefaults::standard().value("push_token"), JsonValue("p"));
        } else {
            // On a first start there is no file yet, so the first write creates it.
            QVERIFY(!QFile::exists(UserDefaults::standardPath()));
        }
        UserDefaults::standard().setValue("shop_id", JsonValue(42));
        UserDefaults::standard().sync();
        QCOMPARE(mode(file), 0600);
        QCOMPARE(mode(folder), 0700);
        restart();
        QCOMPARE(UserDefaults::standard().value("shop_id"), JsonValue(42));
        // On a first start push_token was never set and reads as undefined.
        QCOMPARE(UserDefaults::standard().value("push_token"), leftOpen ? JsonValue("p") : JsonValue());
        QCOMPARE(mode(file), 0600);
    }

    // Sign-out empties shop_id and shop_session (keys kept) and leaves every other key alone.
    void signOutEmptiesOnlyTheIdentity()
    {
        UserDefaults &d = UserDefaults::standard();
        d.setValue("shop_id", JsonValue(42));
        d.setValue("shop_session", JsonValue(Token));
        d.setValue("session_expire_time", JsonValue("2024-01-31 00:00:00"));
        d.setValue("push_token", JsonValue("p"));
        d.setValue("isFirstStart", JsonValue("111"));
        ShopInfo::save(parse(R"({"shop_id":42,"shop_name":"老王面馆"})"));
        UserDefaults::signOut();
        restart();
        UserDefaults &after = UserDefaults::standard();
        // The identity keys stay present but hold empty text, which is different from absent.
        QCOMPARE(after.value("shop_id"), JsonValue(""));
        QCOMPARE(after.value("shop_session"), JsonValue(""));
        QCOMPARE(after.value("session_expire_time"), JsonValue("2024-01-31 00:00:00"));
        QCOMPARE(after.value("push_token"), JsonValue("p"));
        QCOMPARE(after.value("isFirstStart"), JsonValue("111"));
        // The shop record survives sign-out unchanged.
        QCOMPARE(after.value("shopInfo"), parse(R"({"shop_id":42,"shop_name":"老王面馆"})"));
    }

    // Null members go at any depth, null array elements too; the store is flushed at once.
    void saveStripsNulls()
    {
        // shop_id is set first because getShopInfo returns only a record that matches the
        // signed-in shop.
        UserDefaults::standard().setValue("shop_id", JsonValue(42));
        ShopInfo::save(fixture("rec_shop.json"));
        // Another store on the same file sees it without any further sync.
        UserDefaults other(UserDefaults::standardPath());
        QCOMPARE(other.value("shopInfo"), fixture("state_shop_stripped.json"));

        const std::optional<JsonValue> stored = ShopInfo::getShopInfo();
        QVERIFY(stored);
        const ShopInfo shop = ShopInfo::infoFromDict(*stored);
        // The fixture's null branch_name is gone, so the field reads as undefined and the key is
        // missing.
        QVERIFY(shop.branch_name.isUndefined());
        QVERIFY(!stored->toObject().contains("branch_name"));
        QCOMPARE(shop.shop_name.text(), "老王面馆");
        // The latitude keeps the exact text it was stored with.
        QCOMPARE(shop.latitude.text(), "31.230416");
    }

    // Nothing, a value that is not an object, or one nested beyond the limit removes "shopInfo".
    void saveNothingRemoves_data()
    {
        QTest::addColumn<std::optional<JsonValue>>("saved");
        QTest::newRow("nothing") << std::optional<JsonValue>();
        QTest::newRow("null") << std::optional<JsonValue>(JsonValue(nullptr));
        QTest::newRow("array") << std::optional<JsonValue>(parse(R"([{"shop_id":42}])"));
        QTest::newRow("text") << std::optional<JsonValue>(JsonValue("42"));
        // 513 object levels, one more than saveAtTheDepthLimit stores.
        QTest::newRow("too deep") << std::optional<JsonValue>(nested(513));
    }
    void saveNothingRemoves()
    {
        QFETCH(std::optional<JsonValue>, saved);
        UserDefaults::standard().setValue("shop_id", JsonValue(42));
        // A matching record is stored first, so each row shows a real removal.
        ShopInfo::save(parse(R"({"shop_id":42})"));
        QVERIFY(ShopInfo::getShopInfo());
        ShopInfo::save(saved);
        QVERIFY(!UserDefaults::standard().contains("shopInfo"));
        QVERIFY(!ShopInfo::getShopInfo());
    }

    void saveAtTheDepthLimit()
    {
        JsonObject top;
        top.insert("shop_id", JsonValue(42));
        // The top object plus the 511 levels of nested(511) makes 512, the deepest value that is
        // kept.
        top.insert("deep", nested(511)); // 512 levels with the top
        UserDefaults::standard().setValue("shop_id", JsonValue(42));
        ShopInfo::save(JsonValue(top));
        restart();
        const std::optional<JsonValue> stored = ShopInfo::getShopInfo();
        QVERIFY(stored);
        JsonValue v = (*stored)["deep"];
        int depth = 0;
        while (v.isObject()) {
            // The null member added at each level must have been stripped.
            QVERIFY(!v.toObject().contains("gone"));
            v = v["n"];
            ++depth;
        }
        QCOMPARE(depth, 511);
        QCOMPARE(v, JsonValue("leaf"));
    }

    void storedNonObjectReadsAsNothing()
    {
        UserDefaults::standard().setValue("shop_id", JsonValue(42));
        // Written directly, without ShopInfo::save, so these rows test the check made when
        // reading.
        UserDefaults::standard().setValue("shopInfo", parse(R"([{"shop_id":42}])"));
        QVERIFY(!ShopInfo::getShopInfo());
        // JSON text stored as a string is not parsed back into an object.
        UserDefaults::standard().setValue("shopInfo", JsonValue("{\"shop_id\":42}"));
        QVERIFY(!ShopInfo::getShopInfo());
    }

    // A kept dictionary of another shop is not shown as the signed-in shop's.
    void otherShopsDictionaryIsNotShown_data()
    {
        QTest::addColumn<JsonValue>("signedIn"); // stored "shop_id"
        QTest::addColumn<QString>("dict");
        QTest::addColumn<bool>("shown");
        QTest::newRow("same number") << JsonValue(42) << R"({"shop_id":42})" << true;
        // A number and a text holding the same digits count as the same shop.
        QTest::newRow("number and text") << JsonValue("42") << R"({"shop_id":42,"id":7})" << true;
        // id is used only when there is no shop_id.
        QTest::newRow("id when no shop_id") << JsonValue(42) << R"({"id":"42"})" << true;
        QTest::newRow("other shop") << JsonValue(43) << R"({"shop_id":42})" << false;
        // shop_id is compared even though id matches the signed-in shop.
        QTest::newRow("shop_id wins over id") << JsonValue(7) << R"({"shop_id":42,"id":7})" << false;
        // After sign-out shop_id is empty text, which matches no record.
        QTest::newRow("signed out") << JsonValue("") << R"({"shop_id":42})" << false;
        QTest::newRow("never signed in") << JsonValue() << R"({"shop_id":42})" << false;
        QTest::newRow("dict without id") << JsonValue(42) << R"({"shop_name":"x"})" << false;
    }
    void otherShopsDictionaryIsNotShown()
    {
        QFETCH(JsonValue, signedIn);
        QFETCH(QString, dict);
        QFETCH(bool, shown);
        UserDefaults::standard().setValue("shop_id", signedIn);
        ShopInfo::save(parse(dict));
        // The record is stored even when it is not shown; only getShopInfo checks the shop.
        QVERIFY(UserDefaults::standard().contains("shopInfo")); // kept either way
        const std::optional<JsonValue> got = ShopInfo::getShopInfo();
        QCOMPARE(got.has_value(), shown);
        if (shown)
            QCOMPARE(*got, parse(dict));
    }
};

// Runs the tests without a GUI application object; the moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
