/*
 * Keeps a map of named secret strings in memory and writes the whole map on each change, either to
 * a sealed file or to the desktop secret service's one entry. The base class queues changes made
 * before loading ends, replays them over the loaded map in becomeReady, then runs the queued
 * whenReady callbacks. SealedFileSecretStore loads at construction and seals with libsodium's
 * secretbox under a random key kept in an owner-only file beside it. KeychainSecretStore probes
 * the service, reads the entry under a time limit and falls back to a sealed file on any failure.
 * Its writes go one at a time, and a failed write leaves the entry marked stale until a later
 * empty write succeeds.
 */
#include "secretstore.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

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
// Beside the sealed file while the secret service's entry is older than the file's secrets.
const QString StaleMarkName = QStringLiteral("keychain.stale");
// The sealed file is these four bytes, then the random nonce, then the secretbox output, whose MAC
// comes before the ciphertext.
const QByteArray SealedMagic = QByteArrayLiteral("SHS1");
// First byte of every serialized map; deserialize rejects any other value, so a different layout
// reads as unreadable instead of being misparsed.
constexpr quint8 FormatVersion = 1;

// Not owned: setCurrent points it at a store kept elsewhere, and while it is set current() never
// touches the default.
SecretStore *g_current = nullptr;
// Owned default, built on the first current() call without an override and dropped only by
// resetDefault.
std::unique_ptr<SecretStore> g_default;

QByteArray serialize(const QMap<QString, QString> &values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version is pinned so that bytes written by one run decode the same way in
    // another, whatever Qt's default stream version is.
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
    // Trailing bytes after the map also count as unreadable, so padded or mixed-up input is not
    // half-accepted.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return values;
}

bool sodiumReady()
{
    // The static local runs sodium_init only once and keeps the result; sodium_init returns 1 when
    // already initialised, which still counts as ready.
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
    // fchmod forces 0600 on the file descriptor itself, whatever mode mkstemp created it with.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    qsizetype written = 0;
    // Loops over short writes and retries on EINTR; a zero-byte write counts as failure, so the
    // loop cannot spin forever.
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += n;
    }
    ok = ok && ::fsync(fd) == 0;
    // close runs even after a failed step, so the descriptor is never leaked, and a failed close
    // also fails the whole write.
    ok = (::close(fd) == 0) && ok;
    // A rename within one directory replaces the target atomically, so a reader sees either the
    // old whole file or the new one, never a partial write.
    ok = ok && ::rename(name.constData(), QFile::encodeName(path).constData()) == 0;
    // On any failure the temporary file is deleted and the target keeps its earlier contents.
    if (!ok)
        ::unlink(name.constData());
    return ok;
}

bool ensureOwnerOnlyDirectory(const QString &directory)
{
    if (!QDir().mkpath(directory))
        return false;
    // mkpath also succeeds when the directory already exists, so chmod tightens an existing
    // directory to 0700 as well.
    return ::chmod(QFile::encodeName(directory).constData(), S_IRWXU) == 0;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing or unopenable file gives empty bytes, which load treats as no key or no sealed
    // file.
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
    // Setting the same text again is a no-op and writes nothing.
    const auto it = m_values.constFind(key);
    if (it != m_values.constEnd() && *it == text)
        return;
    m_values.insert(key, text);
    if (!m_ready) {
        // Before ready, each change is also queued so it can be replayed over the values that
        // loading brings.
        m_changesBeforeReady.append({key, text});
        return;
    }
    persist(m_values);
}

void SecretStore::remove(const QString &key)
{
    if (!m_ready) {
        m_values.remove(key);
        // The removal is queued even when the key is not in memory yet, because the loaded map may
        // still hold it.
        m_changesBeforeReady.append({key, std::nullopt});
        return;
    }
    if (m_values.remove(key) > 0)
        persist(m_values);
}

void SecretStore::whenReady(QObject *context, std::function<void()> then)
{
    if (m_ready) {
        then();
        return;
    }
    m_waiting.append({context, std::move(then)});
}

void SecretStore::becomeReady(const QMap<QString, QString> &loaded)
{
    m_values = loaded;
    // Replayed in call order. Example: loaded a=0, then setValue(a,1) and remove(a) before ready
    // gives a=1 and then no a.
    for (const auto &[key, text] : std::as_const(m_changesBeforeReady)) {
        if (text)
            m_values.insert(key, *text);
        else
            m_values.remove(key);
    }
    const bool changed = !m_changesBeforeReady.isEmpty();
    m_changesBeforeReady.clear();
    m_ready = true;
    // Writes only when queued changes altered the loaded map; a plain load writes nothing.
    if (changed)
        persist(m_values);
    // The list is swapped out first, so a callback that calls whenReady or other store methods
    // cannot change the list being looped; a waiter whose context tests null is skipped.
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &w : waiting) {
        if (w.context)
            w.then();
    }
}

std::unique_ptr<SecretStore> SecretStore::create(const QString &directory)
{
    const QString fileDirectory = directory.isEmpty() ? SealedFileSecretStore::defaultDirectory() : directory;
    // In test mode, or without a QCoreApplication, only the sealed file is used and the secret
    // service is never asked.
    if (QStandardPaths::isTestModeEnabled() || !QCoreApplication::instance())
        return std::make_unique<SealedFileSecretStore>(fileDirectory);
    return std::make_unique<KeychainSecretStore>(
        std::make_unique<DesktopSecretService>(KeychainService, KeychainEntry), fileDirectory);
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
    // Without a key of the right size, any sealed file is left unread and the values stay empty;
    // the next persist makes a new key and overwrites that file.
    if (key.size() != qsizetype(crypto_secretbox_KEYBYTES))
        return; // no usable key: nothing can be read, the next write makes a new key
    m_key = key;

    const QByteArray sealed = readFile(sealedFilePath());
    if (sealed.isEmpty())
        return;
    // The header is the magic plus the nonce. A file shorter than header plus MAC cannot hold a
    // box, so, for example, a 30-byte serialized map needs a file of 4 + 24 + 16 + 30 = 74 bytes.
    const qsizetype header = SealedMagic.size() + qsizetype(crypto_secretbox_NONCEBYTES);
    if (sealed.size() < header + qsizetype(crypto_secretbox_MACBYTES) || !sealed.startsWith(SealedMagic)) {
        qCWarning(lcSecrets) << "the sealed secrets file is not readable; it will be replaced";
        return;
    }
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData() + SealedMagic.size());
    const auto *box = reinterpret_cast<const unsigned char *>(sealed.constData() + header);
    const qsizetype boxSize = sealed.size() - header;
    // The plaintext is the box less its MAC.
    QByteArray plain(boxSize - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    const bool opened =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), box,
                                   static_cast<unsigned long long>(boxSize), nonce,
                                   reinterpret_cast<const unsigned char *>(m_key.constData())) == 0;
    std::optional<QMap<QString, QString>> values;
    if (opened)
        values = deserialize(plain);
    // The decrypted bytes are wiped whether or not they decoded.
    sodium_memzero(plain.data(), size_t(plain.size()));
    if (!values) {
        qCWarning(lcSecrets) << "the sealed secrets file is not readable; it will be replaced";
        return;
    }
    m_values = *values;
}

bool SealedFileSecretStore::ensureKey()
{
    // The directory is created or tightened to 0700 on every call, even when a key is already
    // held.
    if (!ensureOwnerOnlyDirectory(m_directory))
        return false;
    if (!m_key.isEmpty())
        return true;
    QByteArray key(qsizetype(crypto_secretbox_KEYBYTES), Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    // The new key is kept in memory only after it is on disk, so the file is never sealed under a
    // key that a later run cannot load.
    if (!writeOwnerOnly(keyFilePath(), key)) {
        sodium_memzero(key.data(), size_t(key.size()));
        return false;
    }
    m_key = key;
    return true;
}

void SealedFileSecretStore::replaceAll(const QMap<QString, QString> &values)
{
    // Skipped only when nothing changed and the file exists, so after erase the same values are
    // written again.
    if (values == m_values && QFile::exists(sealedFilePath()))
        return;
    m_values = values;
    persist(m_values);
}

bool SealedFileSecretStore::erase()
{
    m_values.clear();
    if (!m_key.isEmpty())
        sodium_memzero(m_key.data(), size_t(m_key.size()));
    m_key.clear();
    // True only when both the sealed file and the key file are gone or were never there; the next
    // persist then makes a new key.
    bool removed = true;
    for (const QString &path : {sealedFilePath(), keyFilePath()}) {
        if (QFile::exists(path) && !QFile::remove(path))
            removed = false;
    }
    return removed;
}

void SealedFileSecretStore::persist(const QMap<QString, QString> &values)
{
    // A failure is only logged: the values stay in memory for this run and are not on disk.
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
    // A fresh random nonce for every write under the same key.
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

KeychainSecretStore::KeychainSecretStore(std::unique_ptr<SecretService> service, const QString &fileDirectory,
                                         int readLimitMs, int retryMs)
    : SecretStore(false), m_service(std::move(service)), m_fileDirectory(fileDirectory),
      m_readLimit(new QTimer(this)), m_retry(new QTimer(this))
{
    m_service->setParent(nullptr); // owned here, deleted before the members it calls back into
    m_readLimit->setSingleShot(true);
    m_readLimit->setInterval(readLimitMs);
    connect(m_readLimit, &QTimer::timeout, this, &KeychainSecretStore::onReadTimedOut);
    m_retry->setSingleShot(true);
    m_retry->setInterval(retryMs);
    connect(m_retry, &QTimer::timeout, this, &KeychainSecretStore::clearStale);
    // An earlier run left the service's entry stale: it is never read as secrets.
    m_stale = QFile::exists(staleMarkPath());
    // The guard drops the answer if the store has been destroyed before the probe answers.
    m_service->probe([this, guard = QPointer<QObject>(this)](const SecretService::Answer &answer) {
        if (guard)
            onProbed(answer);
    });
}

KeychainSecretStore::~KeychainSecretStore()
{
    // The service is deleted first, before the timers and the sealed file store it calls back
    // into.
    m_service.reset();
}

QByteArray KeychainSecretStore::encodeEntry(const QMap<QString, QString> &values)
{
    return serialize(values);
}

std::optional<QMap<QString, QString>> KeychainSecretStore::decodeEntry(const QByteArray &bytes)
{
    return deserialize(bytes);
}

QString KeychainSecretStore::backendName() const
{
    switch (m_phase) {
    case Phase::Keychain:
        return QStringLiteral("keychain");
    case Phase::File:
        return QStringLiteral("sealed-file");
    case Phase::Probing:
    case Phase::Reading:
        break;
    }
    // Still probing or reading: no backend chosen yet.
    return QStringLiteral("undecided");
}

SealedFileSecretStore &KeychainSecretStore::file()
{
    // Created on first use; its construction loads the sealed file from disk.
    if (!m_file)
        m_file = std::make_unique<SealedFileSecretStore>(m_fileDirectory);
    return *m_file;
}

void KeychainSecretStore::onProbed(const SecretService::Answer &answer)
{
    // Any probe answer other than Ok settles on the file, and the entry is never read.
    if (answer.status != SecretService::Status::Ok) {
        useFile(answer);
        return;
    }
    m_phase = Phase::Reading;
    m_readLimit->start();
    m_service->read([this, guard = QPointer<QObject>(this)](const SecretService::Answer &read) {
        if (guard)
            onRead(read);
    });
}

void KeychainSecretStore::onRead(const SecretService::Answer &answer)
{
    m_readLimit->stop();
    const bool late = m_readTimedOut;
    m_readTimedOut = false;
    std::optional<QMap<QString, QString>> read;
    // Ok and NotFound give a map; every other status leaves read empty, which sends the store to
    // the file.
    if (answer.status == SecretService::Status::Ok) {
        read = deserialize(answer.data);
        if (!read) {
            qCWarning(lcSecrets) << "the secret service entry is not readable; it will be replaced";
            // An unreadable entry counts as empty, so the next write replaces it.
            read.emplace();
        }
    } else if (answer.status == SecretService::Status::NotFound) {
        read.emplace();
    }

    // When the timer fired first, the store already runs on the file; a late failure then changes
    // nothing.
    if (!late) {
        if (read)
            useKeychain(*read);
        else
            useFile(answer);
        return;
    }
    // The answer came after the time-out: the run holds its secrets in the file meanwhile.
    if (!read)
        return;
    qCInfo(lcSecrets)
        << "credential store: the secret service answered late; it holds the secrets from now on";
    // This run's values win over the entry on any key both hold, and a stale entry contributes
    // nothing.
    QMap<QString, QString> merged = m_stale ? QMap<QString, QString>() : *read;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        merged.insert(it.key(), it.value());
    m_values = merged;
    m_phase = Phase::Keychain;
    m_reason.reset();
    // The sealed file is erased once the first write of the merged map succeeds.
    m_removeFileOnWrite = true;
    persist(m_values);
}

void KeychainSecretStore::onReadTimedOut()
{
    m_readTimedOut = true;
    useFile({SecretService::Status::TimedOut,
             {},
             QStringLiteral("no answer within %1 s").arg(m_readLimit->interval() / 1000)});
}

void KeychainSecretStore::useKeychain(const QMap<QString, QString> &read)
{
    m_phase = Phase::Keychain;
    // A stale entry is replaced whole by the file's secrets (nothing when the file is unreadable).
    QMap<QString, QString> values = m_stale ? QMap<QString, QString>() : read;
    const bool fileThere = QFile::exists(m_fileDirectory + QLatin1Char('/') + SealedFileName);
    if (fileThere) {
        // The file's secrets override the entry's on any key both hold.
        const QMap<QString, QString> inFile = file().values();
        for (auto it = inFile.cbegin(); it != inFile.cend(); ++it)
            values.insert(it.key(), it.value());
    }
    qCInfo(lcSecrets).noquote()
        << QStringLiteral("credential store: the desktop's secret service%1%2")
               .arg(m_stale ? QStringLiteral(" (its entry is stale and is replaced)") : QString(),
                    fileThere ? QStringLiteral(" (the sealed file's secrets move into it)") : QString());
    m_removeFileOnWrite = fileThere;
    becomeReady(values);
    // becomeReady already starts a write when changes were queued before ready, and that sets
    // m_writing, so this check keeps a second write from starting.
    if ((fileThere || m_stale) && !m_writing)
        persist(m_values);
}

void KeychainSecretStore::useFile(const SecretService::Answer &why)
{
    m_phase = Phase::File;
    m_reason = SecretService::reasonText(why.status);
    const QString line =
        QStringLiteral("credential store: the sealed file (secret service %1%2)")
            .arg(*m_reason, why.detail.isEmpty() ? QString() : QStringLiteral(": ") + why.detail);
    // Absent is expected on desktops without a secret service and is logged as info; every other
    // reason is a warning.
    if (why.status == SecretService::Status::Absent)
        qCInfo(lcSecrets).noquote() << line;
    else
        qCWarning(lcSecrets).noquote() << line;
    if (isReady()) {
        // Switching after ready, from a failed write or a late time-out, puts the current values
        // into the file.
        file().replaceAll(m_values);
        return;
    }
    becomeReady(file().values());
    // Runs only if the stale flag is set; it starts emptying the entry that an earlier run marked
    // stale.
    clearStale(); // a stale entry left by an earlier run
}

void KeychainSecretStore::persist(const QMap<QString, QString> &values)
{
    switch (m_phase) {
    case Phase::File:
        file().replaceAll(values);
        return;
    case Phase::Keychain:
        if (m_writing) {
            // Writes never overlap; the repeat sends m_values as they are then, not these values.
            m_writeAgain = true; // the latest set goes out when the running write is done
            return;
        }
        startWrite();
        return;
    case Phase::Probing:
    case Phase::Reading:
        return; // not ready: kept by the base and applied when loaded
    }
}

void KeychainSecretStore::startWrite()
{
    m_writing = true;
    m_writeAgain = false;
    // Captured at the start, so only a write that began with the flag set, and succeeded, may
    // erase the file.
    const bool removesFile = m_removeFileOnWrite;
    // The whole current map is sent, not the argument, so a repeated write carries every change
    // made meanwhile.
    writeEntry(serialize(m_values), [this, removesFile](const SecretService::Answer &answer) {
        if (answer.status == SecretService::Status::Ok) {
            if (removesFile && m_removeFileOnWrite) {
                m_removeFileOnWrite = false;
                if (file().erase())
                    qCInfo(lcSecrets) << "credential store: the sealed file's copy is removed";
                else
                    qCWarning(lcSecrets) << "credential store: the sealed file could not be removed";
            }
            // A successful write with the current values replaces the stale entry, so the mark
            // goes.
            if (m_stale)
                staleIsGone();
        }
        onWritten(answer);
    });
}

void KeychainSecretStore::writeEntry(const QByteArray &bytes, SecretService::Callback done)
{
    m_service->write(
        bytes, [this, bytes, done, guard = QPointer<QObject>(this)](const SecretService::Answer &answer) {
            if (!guard)
                return;
            // Only a lost session is retried: after reopen the same bytes go out once more, and
            // that second answer is passed on as it is, even if it is SessionLost again.
            if (answer.status != SecretService::Status::SessionLost) {
                done(answer);
                return;
            }
            qCInfo(lcSecrets) << "credential store: the secret service lost its session (restarted); "
                                 "the write is tried once more in a new one";
            m_service->reopen();
            m_service->write(bytes, [done, guard](const SecretService::Answer &again) {
                if (guard)
                    done(again);
            });
        });
}

void KeychainSecretStore::onWritten(const SecretService::Answer &answer)
{
    m_writing = false;
    // Answers that arrive after the store has left the keychain phase are dropped.
    if (m_phase != Phase::Keychain)
        return;
    if (answer.status != SecretService::Status::Ok) {
        // Refused, locked or gone: the file holds the secrets for the rest of the run, and the
        // service's entry, which still holds the secrets before this write, is stale.
        SecretService::Answer why = answer;
        // A write has no entry to miss, so a NotFound answer is reported as refused.
        if (why.status == SecretService::Status::NotFound)
            why.status = SecretService::Status::Refused;
        // The pending repeat is dropped, because useFile writes the current values to the file
        // instead.
        m_writeAgain = false;
        useFile(why);
        markStale();
        return;
    }
    if (m_writeAgain)
        startWrite();
}

QString KeychainSecretStore::staleMarkPath() const
{
    return m_fileDirectory + QLatin1Char('/') + StaleMarkName;
}

void KeychainSecretStore::markStale()
{
    m_stale = true;
    // The mark file keeps the staleness across runs, so the next run ignores the entry; if the
    // mark cannot be written, only this run knows.
    if (!QFile::exists(staleMarkPath()) &&
        !(ensureOwnerOnlyDirectory(m_fileDirectory) && writeOwnerOnly(staleMarkPath(), {})))
        qCWarning(lcSecrets) << "credential store: the stale mark cannot be written in" << m_fileDirectory;
    qCInfo(lcSecrets) << "credential store: the secret service's entry is stale; it is emptied once "
                         "the service takes a write again";
    clearStale();
}

void KeychainSecretStore::clearStale()
{
    // Only in the file phase and one attempt at a time; a failed attempt starts the retry timer,
    // which calls this again.
    if (!m_stale || m_clearing || m_phase != Phase::File)
        return;
    m_retry->stop();
    m_clearing = true;
    const auto retryLater = [this] {
        m_clearing = false;
        if (m_stale && m_phase == Phase::File)
            m_retry->start();
    };
    // Asked first without a prompt: a write to a locked keyring would raise its unlock prompt.
    m_service->check(
        [this, retryLater, guard = QPointer<QObject>(this)](const SecretService::Answer &usable) {
            if (!guard)
                return;
            // The state is checked again, since a write may have changed it while the check was
            // pending.
            if (usable.status != SecretService::Status::Ok || !m_stale || m_phase != Phase::File) {
                retryLater();
                return;
            }
            // The run's secrets stay in the file; the entry keeps none of them.
            writeEntry(serialize({}), [this, retryLater](const SecretService::Answer &answer) {
                if (answer.status != SecretService::Status::Ok) {
                    retryLater();
                    return;
                }
                m_clearing = false;
                qCInfo(lcSecrets) << "credential store: the secret service's stale entry is emptied";
                staleIsGone();
            });
        });
}

void KeychainSecretStore::staleIsGone()
{
    // Clears the flag, stops pending retries and deletes the mark, so the next run reads the entry
    // again.
    m_stale = false;
    m_retry->stop();
    if (QFile::exists(staleMarkPath()) && !QFile::remove(staleMarkPath()))
        qCWarning(lcSecrets) << "credential store: the stale mark could not be removed";
}
