#include "fake_secretservice.h"
#include "secretstore.h"
#include "waituntil.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qt6keychain/keychain.h>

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

using Status = SecretService::Status;
using Values = QMap<QString, QString>;

// Collects the credential store's log lines while it lives.
class SecretsLog
{
public:
    SecretsLog()
    {
        s_lines.clear();
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
                if (QByteArray(context.category) == "shop.secrets")
                    s_lines.append(text);
            });
    }
    ~SecretsLog() { qInstallMessageHandler(m_previous); }
    QString all() const { return s_lines.join(QLatin1Char('\n')); }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// What a fake service holds, as the store's set of secrets; nothing without an entry.
std::optional<Values> entryOf(const FakeSecretService &service)
{
    if (!service.entry)
        return std::nullopt;
    return KeychainSecretStore::decodeEntry(*service.entry);
}

// The session a fake service's entry holds.
std::optional<QString> sessionIn(const FakeSecretService &service)
{
    const std::optional<Values> values = entryOf(service);
    if (!values || !values->contains("shop_session"))
        return std::nullopt;
    return values->value("shop_session");
}

} // namespace

class TestSecretStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString dir() const { return m_tmp.filePath("data/credentials"); }

    // A keychain store on a fake service; `service` points at the fake, owned by the store. A stale
    // entry is asked after again every 20 ms.
    std::unique_ptr<KeychainSecretStore> keychainStore(FakeSecretService *&service, int readLimitMs = 60000)
    {
        auto fake = std::make_unique<FakeSecretService>();
        service = fake.get();
        return std::make_unique<KeychainSecretStore>(std::move(fake), dir(), readLimitMs, 20);
    }
    // A sealed file holding the session, as an earlier run without a usable service left it.
    void sessionInFile(const QString &session)
    {
        SealedFileSecretStore file(dir());
        file.setValue("shop_session", session);
    }
    bool fileThere() const
    {
        return QFile::exists(dir() + "/store.sealed") || QFile::exists(dir() + "/store.key");
    }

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

    // A service that is not there, or that cannot be used, is replaced by the sealed file for the run;
    // the log says which store and why. The session in the file is the one the run sees.
    void unusableServiceFallsBackToTheFile_data()
    {
        QTest::addColumn<int>("probe");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("readLimitMs");
        QTest::addColumn<QString>("reason");
        QTest::newRow("absent") << int(Status::Absent) << false << 60000 << "absent";
        QTest::newRow("bus does not answer") << int(Status::TimedOut) << false << 60000 << "time-out";
        QTest::newRow("unlock prompt dismissed") << int(Status::Ok) << true << 60000 << "locked";
        QTest::newRow("no answer in time") << int(Status::Ok) << false << 50 << "time-out";
    }
    void unusableServiceFallsBackToTheFile()
    {
        QFETCH(int, probe);
        QFETCH(bool, locked);
        QFETCH(int, readLimitMs);
        QFETCH(QString, reason);
        sessionInFile("from-file");
        SecretsLog log;
        FakeSecretService *service = nullptr;
        const auto store = keychainStore(service, readLimitMs);
        service->probeStatus = Status(probe);
        service->locked = locked;
        service->holdReads = readLimitMs < 1000; // a read that never answers
        service->entry = KeychainSecretStore::encodeEntry({{"shop_session", "from-keychain"}});
        QVERIFY(!store->isReady());
        QVERIFY(!store->value("shop_session"));
        QVERIFY(waitUntil([&] { return store->isReady(); }));
        QCOMPARE(store->backendName(), "sealed-file");
        QCOMPARE(store->fallbackReason(), std::optional<QString>(reason));
        QCOMPARE(store->value("shop_session"), std::optional<QString>("from-file"));
        QVERIFY2(log.all().contains("the sealed file (secret service " + reason), qPrintable(log.all()));
        QVERIFY(!log.all().contains("from-file"));
        // The run's changes go to the file; the service is not written behind the user's back.
        store->setValue("shop_session", Token);
        QCOMPARE(SealedFileSecretStore(dir()).value("shop_session"), std::optional<QString>(Token));
        QVERIFY(service->writes.isEmpty());
    }

    // A slow service, or one whose unlock prompt is still up, is waited for: the store is not ready
    // meanwhile, and then holds what the service holds; no file is made.
    void slowServiceIsWaitedFor()
    {
        FakeSecretService *service = nullptr;
        const auto store = keychainStore(service);
        bool readyRan = false;
        QObject context;
        store->whenReady(&context, [&] { readyRan = true; });
        service->holdReads = true;
        service->entry = KeychainSecretStore::encodeEntry({{"shop_session", Token}});
        QVERIFY(waitUntil([&] { return service->heldReads() == 1; }));
        QTest::qWait(100);
        QVERIFY(!store->isReady());
        QVERIFY(!readyRan);
        QCOMPARE(store->backendName(), "undecided");
        service->releaseReads(); // the user unlocked
        QVERIFY(waitUntil([&] { return store->isReady(); }));
        QVERIFY(readyRan);
        QCOMPARE(store->backendName(), "keychain");
        QVERIFY(!store->fallbackReason());
        QCOMPARE(store->value("shop_session"), std::optional<QString>(Token));
        store->setValue("shop_session", "next");
        QVERIFY(waitUntil([&] { return service->writes.size() == 1; }));
        QCOMPARE(entryOf(*service)->value("shop_session"), "next");
        QVERIFY(!fileThere());
    }

    // A session the file holds while the service works is moved into the service, and the file's
    // copy removed: the file's session was written later than the service's, so it wins. The next
    // start finds it in the service alone.
    void fileSessionMovesIntoTheService_data()
    {
        QTest::addColumn<bool>("serviceHasOne");
        QTest::newRow("service empty") << false;
        QTest::newRow("service holds an older session") << true;
    }
    void fileSessionMovesIntoTheService()
    {
        QFETCH(bool, serviceHasOne);
        sessionInFile(Token);
        std::optional<QByteArray> entry;
        {
            SecretsLog log;
            FakeSecretService *service = nullptr;
            const auto store = keychainStore(service);
            if (serviceHasOne)
                service->entry =
                    KeychainSecretStore::encodeEntry({{"shop_session", "replaced"}, {"other", "kept"}});
            QVERIFY(waitUntil([&] { return store->isReady(); }));
            QCOMPARE(store->backendName(), "keychain");
            QCOMPARE(store->value("shop_session"), std::optional<QString>(Token));
            QVERIFY(waitUntil([&] { return !fileThere(); }));
            QCOMPARE(service->writes.size(), 1);
            QCOMPARE(entryOf(*service)->value("shop_session"), Token);
            if (serviceHasOne)
                QCOMPARE(entryOf(*service)->value("other"), "kept");
            QVERIFY2(log.all().contains("sealed file's copy is removed"), qPrintable(log.all()));
            entry = service->entry;
        }
        FakeSecretService *service = nullptr;
        const auto again = keychainStore(service);
        service->entry = entry;
        QVERIFY(waitUntil([&] { return again->isReady(); }));
        QCOMPARE(again->value("shop_session"), std::optional<QString>(Token));
        QVERIFY(!fileThere());
        QVERIFY(service->writes.isEmpty());
    }

    // A refused write leaves the session in the sealed file, not in memory only; the next start with
    // a working service moves it back.
    void refusedWriteUsesTheFile()
    {
        std::optional<QByteArray> entry = KeychainSecretStore::encodeEntry({{"shop_session", "old"}});
        {
            SecretsLog log;
            FakeSecretService *service = nullptr;
            const auto store = keychainStore(service);
            service->entry = entry;
            service->refuseWrites = true;
            QVERIFY(waitUntil([&] { return store->isReady(); }));
            QCOMPARE(store->backendName(), "keychain");
            store->setValue("shop_session", Token);
            QVERIFY(waitUntil([&] { return store->backendName() == "sealed-file"; }));
            QCOMPARE(store->fallbackReason(), std::optional<QString>("refused"));
            QVERIFY2(log.all().contains("secret service refused"), qPrintable(log.all()));
            QCOMPARE(SealedFileSecretStore(dir()).value("shop_session"), std::optional<QString>(Token));
            store->setValue("shop_session", "later"); // the rest of the run writes the file
            QCOMPARE(SealedFileSecretStore(dir()).value("shop_session"), std::optional<QString>("later"));
            entry = service->entry;
        }
        FakeSecretService *service = nullptr;
        const auto next = keychainStore(service);
        service->entry = entry;
        QVERIFY(waitUntil([&] { return next->isReady() && !fileThere(); }));
        QCOMPARE(next->backendName(), "keychain");
        QCOMPARE(next->value("shop_session"), std::optional<QString>("later"));
        QCOMPARE(entryOf(*service)->value("shop_session"), "later");
    }

    // A read that answers after its time-out is not dropped: the service takes over, with the
    // secrets of the run (written meanwhile to the file) on top of its own.
    void lateAnswerTakesOver()
    {
        FakeSecretService *service = nullptr;
        const auto store = keychainStore(service, 50);
        service->holdReads = true;
        service->entry = KeychainSecretStore::encodeEntry({{"shop_session", "old"}, {"other", "kept"}});
        QVERIFY(waitUntil([&] { return store->isReady(); }));
        QCOMPARE(store->fallbackReason(), std::optional<QString>("time-out"));
        store->setValue("shop_session", Token); // signed in meanwhile
        QVERIFY(fileThere());
        service->releaseReads();
        QVERIFY(waitUntil([&] { return store->backendName() == "keychain" && !fileThere(); }));
        QVERIFY(!store->fallbackReason());
        QCOMPARE(store->value("shop_session"), std::optional<QString>(Token));
        QCOMPARE(store->value("other"), std::optional<QString>("kept"));
        QCOMPARE(entryOf(*service)->value("shop_session"), Token);
    }

    // Changes made before the store is ready are kept on top of what it loads and written once it
    // is; a waiting callback whose context is gone does not run.
    void changesBeforeReadyAreKept()
    {
        FakeSecretService *service = nullptr;
        const auto store = keychainStore(service);
        service->entry = KeychainSecretStore::encodeEntry({{"shop_session", "old"}, {"gone", "x"}});
        store->setValue("shop_session", Token);
        store->remove("gone");
        bool ran = false;
        {
            QObject context;
            store->whenReady(&context, [&] { ran = true; });
        }
        QVERIFY(waitUntil([&] { return store->isReady() && service->writes.size() == 1; }));
        QVERIFY(!ran);
        QCOMPARE(store->value("shop_session"), std::optional<QString>(Token));
        QVERIFY(!store->value("gone"));
        QCOMPARE(*entryOf(*service), (Values{{"shop_session", Token}}));
    }

    // The service's daemon was restarted: the next write finds the session the store had opened
    // gone. A new session is opened and the write tried once more; the service keeps the secrets.
    void lostSessionIsReopened()
    {
        FakeSecretService *service = nullptr;
        const auto store = keychainStore(service);
        service->entry = KeychainSecretStore::encodeEntry({{"shop_session", "old"}});
        QVERIFY(waitUntil([&] { return store->isReady(); }));
        service->sessionLost = true;
        store->setValue("shop_session", Token);
        QVERIFY(waitUntil([&] { return service->writes.size() == 1; }));
        QCOMPARE(service->reopens, 1);
        QCOMPARE(entryOf(*service)->value("shop_session"), Token);
        QTest::qWait(50);
        QCOMPARE(store->backendName(), "keychain");
        QVERIFY(!store->fallbackReason());
        QVERIFY(!fileThere());
    }

    // What the desktop service makes of a finished job: the service's words for a lost session
    // (with or without the error's name, whatever the job's code), and the other failures.
    void jobAnswers_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status");
        QTest::newRow("done") << int(QKeychain::NoError) << "" << int(Status::Ok);
        QTest::newRow("session lost, named") << int(QKeychain::OtherError)
                                             << "GDBus.Error:org.freedesktop.Secret.Error.NoSession: The "
                                                "session wrapping the secret does not exist"
                                             << int(Status::SessionLost);
        QTest::newRow("session lost, words only")
            << int(QKeychain::CouldNotDeleteEntry) << "The session wrapping the secret does not exist"
            << int(Status::SessionLost);
        QTest::newRow("not found") << int(QKeychain::EntryNotFound) << "No match" << int(Status::NotFound);
        QTest::newRow("prompt dismissed")
            << int(QKeychain::AccessDeniedByUser) << "dismissed" << int(Status::Locked);
        QTest::newRow("no backend") << int(QKeychain::NoBackendAvailable) << "none" << int(Status::Absent);
        QTest::newRow("time-out") << int(QKeychain::OtherError) << "Timeout was reached"
                                  << int(Status::TimedOut);
        QTest::newRow("other error") << int(QKeychain::OtherError) << "No such secret collection"
                                     << int(Status::Refused);
    }
    void jobAnswers()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        QFETCH(int, status);
        QCOMPARE(int(DesktopSecretService::answerOfJob(error, text).status), status);
    }

    // A write the service cannot take (its keyring was locked during the run, it refuses, or its
    // session stays lost) moves the secrets into the file, and the service's entry still holds the
    // session before that write: a signed-out shop's token. It is emptied once the service takes a
    // write again, never before, and a sign-in made meanwhile stays the run's session.
    void staleEntryIsEmptiedWhenTheServiceAnswersAgain_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("keyring locked during the run") << "locked"
                                                       << "locked";
        QTest::newRow("writes refused") << "refused"
                                        << "refused";
        QTest::newRow("session lost again in the new one") << "session"
                                                           << "refused";
    }
    void staleEntryIsEmptiedWhenTheServiceAnswersAgain()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        std::optional<QByteArray> entry;
        {
            FakeSecretService *service = nullptr;
            const auto store = keychainStore(service);
            service->entry = KeychainSecretStore::encodeEntry({{"shop_session", Token}});
            QVERIFY(waitUntil([&] { return store->isReady(); }));
            QCOMPARE(store->backendName(), "keychain");
            service->locked = fault == "locked";
            service->refuseWrites = fault != "locked";
            service->sessionLost = fault == "session";

            store->setValue("shop_session", ""); // sign-out
            QVERIFY(waitUntil([&] { return store->backendName() == "sealed-file"; }));
            QCOMPARE(store->fallbackReason(), std::optional<QString>(reason));
            QCOMPARE(SealedFileSecretStore(dir()).value("shop_session"), std::optional<QString>(""));
            store->setValue("shop_session", "signed-in-again");
            // Asked again and again: the entry cannot be emptied while the service does not take writes.
            const int checks = service->checks;
            QVERIFY(waitUntil([&] { return service->checks >= checks + 3; }));
            QCOMPARE(entryOf(*service)->value("shop_session"), Token);

            service->locked = false; // unlocked, or taking writes again
            service->refuseWrites = false;
            QVERIFY(waitUntil([&] { return entryOf(*service) == Values(); }));
            QCOMPARE(store->value("shop_session"), std::optional<QString>("signed-in-again"));
            QCOMPARE(SealedFileSecretStore(dir()).value("shop_session"),
                     std::optional<QString>("signed-in-again"));
            const int writes = int(service->writes.size());
            QTest::qWait(100);
            QCOMPARE(service->writes.size(), writes); // emptied once, then left alone
            entry = service->entry;
        }
        // The next start moves the file's session into the service.
        FakeSecretService *service = nullptr;
        const auto next = keychainStore(service);
        service->entry = entry;
        QVERIFY(waitUntil([&] { return next->isReady() && !fileThere(); }));
        QCOMPARE(next->value("shop_session"), std::optional<QString>("signed-in-again"));
        QCOMPARE(entryOf(*service)->value("shop_session"), "signed-in-again");
    }

    // The run ends before the stale entry could be emptied. The next start never takes that entry's
    // session: the file's secrets replace it (with the session removed, removed; with the file
    // unreadable, nothing), or, the keyring still locked, the file is used and the entry emptied
    // once the keyring is unlocked.
    void staleEntryIsNotTakenAtTheNextStart_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("lockedAtStart");
        QTest::addColumn<QString>("expected"); // null: no session
        QTest::newRow("signed out") << "sign-out" << false << "";
        QTest::newRow("signed in again") << "sign-in" << false << "later";
        QTest::newRow("session removed") << "remove" << false << QString();
        QTest::newRow("sealed file unreadable") << "unreadable" << false << QString();
        QTest::newRow("keyring still locked") << "sign-out" << true << "";
    }
    void staleEntryIsNotTakenAtTheNextStart()
    {
        QFETCH(QString, change);
        QFETCH(bool, lockedAtStart);
        QFETCH(QString, expected);
        const std::optional<QString> want =
            expected.isNull() ? std::nullopt : std::optional<QString>(expected);
        std::optional<QByteArray> entry;
        {
            FakeSecretService *service = nullptr;
            const auto store = keychainStore(service);
            service->entry = KeychainSecretStore::encodeEntry({{"shop_session", Token}});
            QVERIFY(waitUntil([&] { return store->isReady(); }));
            service->locked = true;
            store->setValue("shop_session", "");
            QVERIFY(waitUntil([&] { return store->backendName() == "sealed-file"; }));
            if (change == "sign-in")
                store->setValue("shop_session", "later");
            else if (change == "remove")
                store->remove("shop_session");
            entry = service->entry;
        }
        if (change == "unreadable")
            QVERIFY(QFile::remove(dir() + "/store.key"));

        FakeSecretService *service = nullptr;
        const auto next = keychainStore(service);
        service->entry = entry;
        service->locked = lockedAtStart;
        QVERIFY(waitUntil([&] { return next->isReady(); }));
        QCOMPARE(next->value("shop_session"), want);
        if (lockedAtStart) {
            QCOMPARE(next->backendName(), "sealed-file");
            QCOMPARE(sessionIn(*service), std::optional<QString>(Token));
            service->locked = false;
            QVERIFY(waitUntil([&] { return entryOf(*service) == Values(); }));
            QCOMPARE(next->value("shop_session"), want);
            return;
        }
        // The entry now holds what the run holds, and the file is gone.
        QVERIFY(waitUntil([&] { return !fileThere(); }));
        QCOMPARE(next->backendName(), "keychain");
        QCOMPARE(sessionIn(*service), want);
        // And the start after that takes the entry as it is.
        entry = service->entry;
        const auto again = keychainStore(service);
        service->entry = entry;
        QVERIFY(waitUntil([&] { return again->isReady(); }));
        QCOMPARE(again->value("shop_session"), want);
    }
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
