#include "secretstore.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

const QString Token = QStringLiteral("tok-3f9a8c7e-secret-令牌");

} // namespace

class TestSecretStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString dir() const { return m_tmp.filePath("data/credentials"); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_tmp.isValid());
    }

    void init() { QDir(m_tmp.filePath("data")).removeRecursively(); }

    // Values survive a new instance (a restart); absent differs from the empty text.
    void sealedFileRoundTrip()
    {
        {
            SealedFileSecretStore store(dir());
            QVERIFY(!store.value("shop_session"));
            store.setValue("shop_session", Token);
            store.setValue("empty", "");
            store.setValue("other", "x");
            store.remove("other");
            QCOMPARE(store.value("shop_session"), std::optional<QString>(Token));
        }
        SealedFileSecretStore again(dir());
        QCOMPARE(again.value("shop_session"), std::optional<QString>(Token));
        QCOMPARE(again.value("empty"), std::optional<QString>(QString()));
        QVERIFY(!again.value("other"));
        QCOMPARE(again.backendName(), "sealed-file");
    }

    // Only the owner can read the key and the sealed file or enter their directory; no secret
    // appears in either file, and each write uses a fresh nonce.
    void filesAreOwnerOnlyAndSealed()
    {
        QDir().mkpath(dir());
        QFile::setPermissions(dir(), QFileDevice::Permissions(0x7755)); // a loose directory is tightened
        SealedFileSecretStore store(dir());
        store.setValue("shop_session", Token);
        QCOMPARE(modeOf(dir()), mode_t(0700));
        QCOMPARE(modeOf(store.keyFilePath()), mode_t(0600));
        QCOMPARE(modeOf(store.sealedFilePath()), mode_t(0600));
        QCOMPARE(readAll(store.keyFilePath()).size(), 32);

        const QByteArray first = readAll(store.sealedFilePath());
        QVERIFY(!first.isEmpty());
        store.setValue("shop_session", "changed");
        store.setValue("shop_session", Token);
        const QByteArray second = readAll(store.sealedFilePath());
        QCOMPARE(second.size(), first.size());
        QVERIFY(first != second);

        // Nothing of the token in any form, in any file of the directory (no temporary files left).
        const QList<QByteArray> forms = {
            Token.toUtf8(), QByteArray("3f9a8c7e"),
            QByteArray(reinterpret_cast<const char *>(Token.utf16()), Token.size() * 2)};
        QDirIterator it(dir(), QDir::Files | QDir::Hidden);
        int files = 0;
        while (it.hasNext()) {
            const QByteArray bytes = readAll(it.next());
            ++files;
            for (const QByteArray &form : forms)
                QVERIFY2(!bytes.contains(form), qPrintable(it.filePath()));
        }
        QCOMPARE(files, 2);
    }

    // A damaged store reads as empty without crashing, and the next write replaces it.
    void damagedStoreReadsEmpty_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("flipped byte") << "flip";
        QTest::newRow("truncated") << "truncate";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("key file lost") << "nokey";
        QTest::newRow("short key") << "shortkey";
        QTest::newRow("another key") << "otherkey";
        QTest::newRow("sealed file is a directory") << "directory";
    }
    void damagedStoreReadsEmpty()
    {
        QFETCH(QString, damage);
        QString sealedPath, keyPath;
        {
            SealedFileSecretStore store(dir());
            store.setValue("shop_session", Token);
            sealedPath = store.sealedFilePath();
            keyPath = store.keyFilePath();
        }
        QByteArray sealed = readAll(sealedPath);
        if (damage == "flip") {
            sealed[sealed.size() / 2] = char(sealed[sealed.size() / 2] ^ 0x01);
            writeAll(sealedPath, sealed);
        } else if (damage == "truncate") {
            writeAll(sealedPath, sealed.left(20));
        } else if (damage == "empty") {
            writeAll(sealedPath, {});
        } else if (damage == "garbage") {
            writeAll(sealedPath, QByteArray(200, 'x'));
        } else if (damage == "nokey") {
            QFile::remove(keyPath);
        } else if (damage == "shortkey") {
            writeAll(keyPath, QByteArray(7, 'k'));
        } else if (damage == "otherkey") {
            writeAll(keyPath, QByteArray(32, 'k'));
        } else if (damage == "directory") {
            QFile::remove(sealedPath);
            QDir().mkpath(sealedPath);
        }

        {
            SealedFileSecretStore damaged(dir());
            QVERIFY(!damaged.value("shop_session"));
            if (damage == "directory") {
                // The write cannot replace a directory: the value stays in memory for this run.
                damaged.setValue("shop_session", "new");
                QCOMPARE(damaged.value("shop_session"), std::optional<QString>("new"));
                return;
            }
            damaged.setValue("shop_session", "new");
        }
        SealedFileSecretStore rewritten(dir());
        QCOMPARE(rewritten.value("shop_session"), std::optional<QString>("new"));
        QCOMPARE(modeOf(keyPath), mode_t(0600));
    }

    void memoryStore()
    {
        MemorySecretStore store;
        QVERIFY(!store.value("k"));
        store.setValue("k", "");
        QCOMPARE(store.value("k"), std::optional<QString>(QString()));
        store.setValue("k", "v");
        QCOMPARE(store.value("k"), std::optional<QString>("v"));
        store.remove("k");
        QVERIFY(!store.value("k"));
        QCOMPARE(store.backendName(), "memory");
    }

    // In test mode the factory never reaches for the desktop's secret service; a test store can be
    // put in place and taken away again.
    void factoryAndCurrent()
    {
        const std::unique_ptr<SecretStore> made = SecretStore::create(dir());
        QCOMPARE(made->backendName(), "sealed-file");
        made->setValue("a", "b");
        QVERIFY(QFile::exists(dir() + "/store.sealed"));

        MemorySecretStore memory;
        SecretStore::setCurrent(&memory);
        QCOMPARE(SecretStore::current(), &memory);
        SecretStore::setCurrent(nullptr);
        SecretStore::resetDefault();
        SecretStore *fallback = SecretStore::current();
        QVERIFY(fallback && fallback != &memory);
        QCOMPARE(fallback->backendName(), "sealed-file");
        QVERIFY(SealedFileSecretStore::defaultDirectory().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
        SecretStore::resetDefault();
    }
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
