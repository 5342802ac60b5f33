#pragma once

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

// The credential store: small secrets (the shop's session token) kept out of every plain file.
//
// A store loads its secrets once when it is made and keeps them in memory, so reads are synchronous;
// each change is written through to the backend at once. Backends:
//   - the desktop's secret service through QtKeychain, when one answers at start-up;
//   - otherwise a file sealed with libsodium (XSalsa20-Poly1305, a fresh random nonce per write) whose
//     32-byte random key lives in a separate file; both files are the owner's only (0600) and sit in
//     a directory only the owner may enter (0700);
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

    // "keychain", "sealed-file" or "memory".
    virtual QString backendName() const = 0;

    // The backend for this machine: the secret service when one answers within a short wait,
    // otherwise the sealed file in `directory` (default: "credentials" under the application's data
    // location). With QStandardPaths' test mode on, the secret service is never tried.
    static std::unique_ptr<SecretStore> create(const QString &directory = QString());

    // The store in use: the one set with setCurrent, else one made by create() on first use.
    static SecretStore *current();
    // Tests put a store of their own in place (not owned); nullptr goes back to the default one.
    static void setCurrent(SecretStore *store);
    // Forgets the default store, so that the next current() makes and loads it again.
    static void resetDefault();

protected:
    SecretStore() = default;
    // Writes the complete set of secrets to the backend.
    virtual void persist(const QMap<QString, QString> &values) = 0;

    QMap<QString, QString> m_values;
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

protected:
    void persist(const QMap<QString, QString> &values) override;

private:
    void load();
    bool ensureKey();

    QString m_directory;
    QByteArray m_key; // empty while there is no usable key
};

// Secrets in the desktop's secret service, as one entry holding them all.
class KeychainSecretStore : public SecretStore
{
public:
    // Reads the entry, waiting at most `waitMs`; nothing when no secret service answers in time.
    static std::unique_ptr<KeychainSecretStore> open(int waitMs = 3000);

    QString backendName() const override { return QStringLiteral("keychain"); }

protected:
    void persist(const QMap<QString, QString> &values) override;

private:
    KeychainSecretStore() = default;
};
