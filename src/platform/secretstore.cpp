#include "secretstore.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

#include <qt6keychain/keychain.h>
#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSecrets, "shop.secrets")

namespace {

const QString KeychainService = QStringLiteral("shop-client");
const QString KeychainEntry = QStringLiteral("credentials");
const QString KeyFileName = QStringLiteral("store.key");
const QString SealedFileName = QStringLiteral("store.sealed");
const QByteArray SealedMagic = QByteArrayLiteral("SHS1");
constexpr quint8 FormatVersion = 1;

SecretStore *g_current = nullptr;
std::unique_ptr<SecretStore> g_default;

QByteArray serialize(const QMap<QString, QString> &values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << FormatVersion << values;
    return bytes;
}

std::optional<QMap<QString, QString>> deserialize(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint8 version = 0;
    QMap<QString, QString> values;
    in >> version;
    if (in.status() != QDataStream::Ok || version != FormatVersion)
        return std::nullopt;
    in >> values;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return values;
}

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Writes the bytes to a file that only the owner can read: a 0600 temporary file in the same
// directory, flushed to disk, then renamed over the target.
bool writeOwnerOnly(const QString &path, const QByteArray &bytes)
{
    QByteArray name = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    qsizetype written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += n;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(name.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok)
        ::unlink(name.constData());
    return ok;
}

bool ensureOwnerOnlyDirectory(const QString &directory)
{
    if (!QDir().mkpath(directory))
        return false;
    return ::chmod(QFile::encodeName(directory).constData(), S_IRWXU) == 0;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

// SecretStore

SecretStore::~SecretStore() = default;

std::optional<QString> SecretStore::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void SecretStore::setValue(const QString &key, const QString &text)
{
    const auto it = m_values.constFind(key);
    if (it != m_values.constEnd() && *it == text)
        return;
    m_values.insert(key, text);
    persist(m_values);
}

void SecretStore::remove(const QString &key)
{
    if (m_values.remove(key) > 0)
        persist(m_values);
}

std::unique_ptr<SecretStore> SecretStore::create(const QString &directory)
{
    if (!QStandardPaths::isTestModeEnabled()) {
        if (std::unique_ptr<KeychainSecretStore> keychain = KeychainSecretStore::open())
            return keychain;
    }
    return std::make_unique<SealedFileSecretStore>(
        directory.isEmpty() ? SealedFileSecretStore::defaultDirectory() : directory);
}

SecretStore *SecretStore::current()
{
    if (g_current)
        return g_current;
    if (!g_default)
        g_default = create();
    return g_default.get();
}

void SecretStore::setCurrent(SecretStore *store)
{
    g_current = store;
}

void SecretStore::resetDefault()
{
    g_default.reset();
}

// SealedFileSecretStore

SealedFileSecretStore::SealedFileSecretStore(const QString &directory) : m_directory(directory)
{
    load();
}

SealedFileSecretStore::~SealedFileSecretStore()
{
    if (!m_key.isEmpty())
        sodium_memzero(m_key.data(), size_t(m_key.size()));
}

QString SealedFileSecretStore::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/credentials");
}

QString SealedFileSecretStore::sealedFilePath() const
{
    return m_directory + QLatin1Char('/') + SealedFileName;
}

QString SealedFileSecretStore::keyFilePath() const
{
    return m_directory + QLatin1Char('/') + KeyFileName;
}

void SealedFileSecretStore::load()
{
    if (!sodiumReady()) {
        qCWarning(lcSecrets) << "libsodium failed to initialise; secrets stay in memory";
        return;
    }
    const QByteArray key = readFile(keyFilePath());
    if (key.size() != qsizetype(crypto_secretbox_KEYBYTES))
        return; // no usable key: nothing can be read, the next write makes a new key
    m_key = key;

    const QByteArray sealed = readFile(sealedFilePath());
    if (sealed.isEmpty())
        return;
    const qsizetype header = SealedMagic.size() + qsizetype(crypto_secretbox_NONCEBYTES);
    if (sealed.size() < header + qsizetype(crypto_secretbox_MACBYTES) || !sealed.startsWith(SealedMagic)) {
        qCWarning(lcSecrets) << "the sealed secrets file is not readable; it will be replaced";
        return;
    }
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData() + SealedMagic.size());
    const auto *box = reinterpret_cast<const unsigned char *>(sealed.constData() + header);
    const qsizetype boxSize = sealed.size() - header;
    QByteArray plain(boxSize - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    const bool opened =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), box,
                                   static_cast<unsigned long long>(boxSize), nonce,
                                   reinterpret_cast<const unsigned char *>(m_key.constData())) == 0;
    std::optional<QMap<QString, QString>> values;
    if (opened)
        values = deserialize(plain);
    sodium_memzero(plain.data(), size_t(plain.size()));
    if (!values) {
        qCWarning(lcSecrets) << "the sealed secrets file is not readable; it will be replaced";
        return;
    }
    m_values = *values;
}

bool SealedFileSecretStore::ensureKey()
{
    if (!ensureOwnerOnlyDirectory(m_directory))
        return false;
    if (!m_key.isEmpty())
        return true;
    QByteArray key(qsizetype(crypto_secretbox_KEYBYTES), Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    if (!writeOwnerOnly(keyFilePath(), key)) {
        sodium_memzero(key.data(), size_t(key.size()));
        return false;
    }
    m_key = key;
    return true;
}

void SealedFileSecretStore::persist(const QMap<QString, QString> &values)
{
    if (!sodiumReady() || !ensureKey()) {
        qCWarning(lcSecrets) << "cannot write the sealed secrets file in" << m_directory;
        return;
    }
    QByteArray plain = serialize(values);
    QByteArray sealed(SealedMagic.size() + qsizetype(crypto_secretbox_NONCEBYTES) +
                          qsizetype(crypto_secretbox_MACBYTES) + plain.size(),
                      Qt::Uninitialized);
    memcpy(sealed.data(), SealedMagic.constData(), size_t(SealedMagic.size()));
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data() + SealedMagic.size());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(m_key.constData()));
    sodium_memzero(plain.data(), size_t(plain.size()));
    if (!writeOwnerOnly(sealedFilePath(), sealed))
        qCWarning(lcSecrets) << "cannot write the sealed secrets file in" << m_directory;
}

// KeychainSecretStore

std::unique_ptr<KeychainSecretStore> KeychainSecretStore::open(int waitMs)
{
    if (!QCoreApplication::instance())
        return nullptr;

    auto *job = new QKeychain::ReadPasswordJob(KeychainService);
    job->setAutoDelete(true); // a job that outlives the wait deletes itself when it ends
    job->setKey(KeychainEntry);

    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *) {
        finished = true;
        error = job->error();
        if (error == QKeychain::NoError)
            data = job->binaryData();
        loop.quit();
    });
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!finished || (error != QKeychain::NoError && error != QKeychain::EntryNotFound)) {
        qCInfo(lcSecrets) << "no secret service available; using the sealed file";
        return nullptr;
    }
    std::unique_ptr<KeychainSecretStore> store(new KeychainSecretStore);
    if (error == QKeychain::NoError) {
        std::optional<QMap<QString, QString>> values = deserialize(data);
        if (values)
            store->m_values = *values;
        else
            qCWarning(lcSecrets) << "the secret service entry is not readable; it will be replaced";
    }
    return store;
}

void KeychainSecretStore::persist(const QMap<QString, QString> &values)
{
    // Jobs run one after the other in the order they are started, so the last write wins.
    auto *job = new QKeychain::WritePasswordJob(KeychainService);
    job->setAutoDelete(true);
    job->setKey(KeychainEntry);
    job->setBinaryData(serialize(values));
    QObject::connect(job, &QKeychain::Job::finished, job, [](QKeychain::Job *done) {
        if (done->error() != QKeychain::NoError)
            qCWarning(lcSecrets) << "the secret service refused a write:" << done->errorString();
    });
    job->start();
}
