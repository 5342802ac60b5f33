#pragma once

#include "secretservice.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include <memory>
#include <optional>
#include <utility>

class QTimer;

// The credential store: small secrets (the shop's session token) kept out of every plain file.
//
// A store keeps its secrets in memory, so reads are synchronous; each change is written through to
// the backend at once. A store may need time to load (the desktop's secret service answers later):
// until it is ready, reads find nothing and changes are kept and applied on top of what it loads.
// Backends:
//   - the desktop's secret service, with a sealed file as its fallback (KeychainSecretStore);
//   - a file sealed with libsodium (XSalsa20-Poly1305, a fresh random nonce per write) whose 32-byte
//     random key lives in a separate file; both files are the owner's only (0600) and sit in a
//     directory only the owner may enter (0700);
//   - in memory, for tests.
// Main thread only.
class SecretStore
{
public:
    virtual ~SecretStore();

    // The secret under the key; nothing when none is stored (an empty text is a stored value).
    std::optional<QString> value(const QString &key) const;
    void setValue(const QString &key, const QString &text);
    void remove(const QString &key);

    // "keychain", "sealed-file" or "memory"; "undecided" while a keychain store is not ready.
    virtual QString backendName() const = 0;

    // True once the secrets are loaded.
    bool isReady() const { return m_ready; }
    // Runs `then` once the store is ready: at once when it is, else when it becomes ready (unless
    // `context` is gone by then).
    void whenReady(QObject *context, std::function<void()> then);

    // The backend for this machine: the secret service (KeychainSecretStore) with the sealed file in
    // `directory` (default: "credentials" under the application's data location) as its fallback.
    // With QStandardPaths' test mode on, or without an application object, only the sealed file.
    static std::unique_ptr<SecretStore> create(const QString &directory = QString());

    // The store in use: the one set with setCurrent, else one made by create() on first use.
    static SecretStore *current();
    // Tests put a store of their own in place (not owned); nullptr goes back to the default one.
    static void setCurrent(SecretStore *store);
    // Forgets the default store, so that the next current() makes and loads it again.
    static void resetDefault();

protected:
    // A store that loads later starts with `ready` false and calls becomeReady().
    explicit SecretStore(bool ready = true) : m_ready(ready) {}
    // Writes the complete set of secrets to the backend.
    virtual void persist(const QMap<QString, QString> &values) = 0;
    // The loaded secrets, with the changes made meanwhile on top (then persisted); runs the waiting.
    void becomeReady(const QMap<QString, QString> &loaded);

    QMap<QString, QString> m_values;

private:
    struct Waiting
    {
        QPointer<QObject> context;
        std::function<void()> then;
    };

    bool m_ready = true;
    QList<std::pair<QString, std::optional<QString>>> m_changesBeforeReady;
    QList<Waiting> m_waiting;
};

// Secrets in memory only; nothing reaches a file.
class MemorySecretStore : public SecretStore
{
public:
    MemorySecretStore() = default;
    QString backendName() const override { return QStringLiteral("memory"); }

protected:
    void persist(const QMap<QString, QString> &) override {}
};

// Secrets in a libsodium-sealed file. An unreadable, corrupted or foreign file reads as empty and is
// replaced by the next write; a missing or damaged key file is replaced by a new random key then.
class SealedFileSecretStore : public SecretStore
{
public:
    explicit SealedFileSecretStore(const QString &directory);
    ~SealedFileSecretStore() override;

    QString backendName() const override { return QStringLiteral("sealed-file"); }
    QString sealedFilePath() const;
    QString keyFilePath() const;
    static QString defaultDirectory();

    // All secrets as one set, replacing what the file held.
    QMap<QString, QString> values() const { return m_values; }
    void replaceAll(const QMap<QString, QString> &values);
    // Removes the sealed file and its key; the store is empty afterwards. False when a file stays.
    bool erase();

protected:
    void persist(const QMap<QString, QString> &values) override;

private:
    void load();
    bool ensureKey();

    QString m_directory;
    QByteArray m_key; // empty while there is no usable key
};

// The desktop's secret service, with the sealed file where the service cannot be used. One place
// holds the secrets at any time:
//   - the store asks whether a secret service runs (or can be started); without one it uses the file
//     ("absent");
//   - a present service is read and waited for, also while it shows its unlock prompt, up to
//     `readLimitMs`; when it stays locked (the prompt was dismissed) the file is used ("locked"),
//     when it answers with an error ("refused") or not in time ("time-out") too;
//   - secrets found in the sealed file while the service works are moved into it (the file's copy
//     wins over the service's: it was written later) and the file is removed once the service holds
//     them;
//   - a write answered "session lost" (the service's daemon was restarted) is tried once more in a
//     new session;
//   - a write the service refuses (or that finds it locked) moves the secrets into the file for the
//     rest of the run (the next start moves them back). The service's entry then holds secrets the
//     run has changed, a signed-out session perhaps: it is emptied as soon as the service takes a
//     write again (asked without a prompt every `retryMs`). Until then a mark beside the sealed file
//     says that the entry is stale, so that no later start takes it for secrets: the file's set
//     replaces it, and without a readable file nothing does;
//   - a read that answers after its time-out still counts: the service is used from then on and
//     takes the secrets the run holds.
// The log (category shop.secrets) names the store chosen and the reason of a fallback.
class KeychainSecretStore : public QObject, public SecretStore
{
    Q_OBJECT
public:
    static constexpr int DefaultReadLimitMs = 120000;
    static constexpr int DefaultRetryMs = 30000;

    // Starts at once; the answers arrive through the event loop.
    KeychainSecretStore(std::unique_ptr<SecretService> service, const QString &fileDirectory,
                        int readLimitMs = DefaultReadLimitMs, int retryMs = DefaultRetryMs);
    ~KeychainSecretStore() override;

    QString backendName() const override;
    // Why the sealed file is in use ("absent", "locked", "refused", "time-out"); nothing otherwise.
    std::optional<QString> fallbackReason() const { return m_reason; }

    // The service's entry: all secrets as one set of bytes; nothing for bytes that are not one.
    static QByteArray encodeEntry(const QMap<QString, QString> &values);
    static std::optional<QMap<QString, QString>> decodeEntry(const QByteArray &bytes);

protected:
    void persist(const QMap<QString, QString> &values) override;

private:
    enum class Phase
    {
        Probing,
        Reading,
        Keychain,
        File
    };

    void onProbed(const SecretService::Answer &answer);
    void onRead(const SecretService::Answer &answer);
    void onReadTimedOut();
    // The service holds the secrets: what it read, with the file's on top when there is a file.
    void useKeychain(const QMap<QString, QString> &read);
    void useFile(const SecretService::Answer &why);
    void startWrite();
    void onWritten(const SecretService::Answer &answer);
    // A write of the entry, tried once more in a new session when the service lost the first one.
    void writeEntry(const QByteArray &bytes, SecretService::Callback done);
    // The service's entry is older than the run's secrets: marked so beside the file, and emptied
    // when the service takes a write again.
    void markStale();
    void clearStale();
    void staleIsGone();
    QString staleMarkPath() const;
    SealedFileSecretStore &file();

    std::unique_ptr<SecretService> m_service;
    QString m_fileDirectory;
    std::unique_ptr<SealedFileSecretStore> m_file;
    Phase m_phase = Phase::Probing;
    std::optional<QString> m_reason;
    QTimer *m_readLimit = nullptr;
    QTimer *m_retry = nullptr;
    bool m_readTimedOut = false;
    bool m_stale = false;
    bool m_clearing = false;
    bool m_writing = false;
    bool m_writeAgain = false;
    bool m_removeFileOnWrite = false;
};
