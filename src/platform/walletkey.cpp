/*
 * Makes, reads and uses the key file shared with the wallet's far end. create() writes a fresh
 * random key to a temporary file and hard-links it under the path, so the first of two racing
 * creators wins. load() opens the path without following links, checks type, owner and mode on the
 * open descriptor, and accepts only 64 hex digits. loadOrCreate() runs create() only for a missing
 * file, then load(); sign() and verify() are HMAC-SHA256 with the loaded key.
 */
#include "walletkey.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 32 key bytes, written to the file as 64 hex digits and a newline.
constexpr int KeyBytes = 32;
// load() reads at most one byte more than this, so a larger file is cut short and then fails the
// digit count instead of being read whole.
constexpr qsizetype MaxFileBytes = 256;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Writes a new random key to a temporary owner-only file beside the path and links it in under the
// path, which fails when the path exists: a key someone else made first is kept.
bool create(const QString &path, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        // Only the last folder of the path is restricted to the owner (0700); a folder that
        // already exists keeps its mode.
        if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), S_IRWXU) != 0) {
            setError(error, QStringLiteral("cannot make the folder %1").arg(folder));
            return false;
        }
    }
    // randombytes_buf needs libsodium initialised; sodium_init returns 1 when it already was,
    // which passes the check.
    if (sodium_init() < 0) {
        setError(error, QStringLiteral("no random source"));
        return false;
    }
    QByteArray key(KeyBytes, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    const QByteArray text = key.toHex() + '\n';
    sodium_memzero(key.data(), size_t(key.size()));

    // mkostemp replaces the six X's with a unique suffix and creates the file exclusively;
    // O_CLOEXEC keeps the descriptor out of child processes.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, QStringLiteral("cannot write beside %1: %2").arg(path, systemError(errno)));
        return false;
    }
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    qsizetype written = 0;
    // Short writes continue from where they stopped and EINTR retries; a zero or failed write ends
    // the loop with ok false.
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        written += n > 0 ? n : 0;
    }
    // The key's bytes are flushed before the name is linked in, and a failing close also counts as
    // failure.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    int linkError = 0;
    // link() fails with EEXIST when the path already exists, where rename would replace it; that
    // case is accepted and load() then reads the key already there.
    if (ok && ::link(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        linkError = errno;
    ::unlink(temporary.constData());
    if (!ok || (linkError != 0 && linkError != EEXIST)) {
        setError(error,
                 QStringLiteral("cannot write %1: %2").arg(path, systemError(linkError ? linkError : EIO)));
        return false;
    }
    return true;
}

} // namespace

QString WalletKey::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/shop-wallet/wallet.key");
}

std::optional<QByteArray> WalletKey::load(const QString &path, QString *error)
{
    if (path.isEmpty()) {
        setError(error, QStringLiteral("no key file"));
        return std::nullopt;
    }
    // O_NOFOLLOW makes a symbolic link at the path fail to open, and every later check uses this
    // descriptor, so the file checked is the file read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(path, systemError(errno)));
        return std::nullopt;
    }
    struct stat info = {};
    QByteArray text(MaxFileBytes + 1, Qt::Uninitialized);
    qsizetype size = 0;
    QString refusal;
    // Refused: anything but a regular file, a file owned by another user, and a file with any
    // group or other permission bit.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        refusal = QStringLiteral("%1 is not a file").arg(path);
    } else if (info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        refusal = QStringLiteral("%1 may be read or changed by others than its owner").arg(path);
    } else {
        // Reads until end of file, an error, or a full buffer of 257 bytes.
        for (;;) {
            const ssize_t n = ::read(fd, text.data() + size, size_t(text.size() - size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            size += n;
            if (size == text.size())
                break;
        }
    }
    ::close(fd);
    text.truncate(size);
    // Trimming lets the newline create() writes pass: 64 digits and a newline are 65 bytes,
    // trimmed to 64.
    const QByteArray digits = text.trimmed();
    bool hex = digits.size() == 2 * KeyBytes;
    for (const char c : digits)
        hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    // A refusal from the checks above keeps its message; the digit check speaks only when they
    // passed.
    if (refusal.isEmpty() && !hex)
        refusal = QStringLiteral("%1 does not hold a key of %2 hex digits").arg(path).arg(2 * KeyBytes);
    sodium_memzero(text.data(), size_t(text.size()));
    if (!refusal.isEmpty()) {
        setError(error, refusal);
        return std::nullopt;
    }
    // 64 hex digits decode to the 32-byte key.
    return QByteArray::fromHex(digits);
}

std::optional<QByteArray> WalletKey::loadOrCreate(const QString &path, QString *error)
{
    // QFileInfo::exists follows links, so a dangling link looks missing; it is not created over
    // and load() refuses it. An empty path skips creation and load() reports it.
    if (!path.isEmpty() && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink() && !create(path, error))
        return std::nullopt;
    return load(path, error);
}

QString WalletKey::sign(const QByteArray &key, const QString &text)
{
    // The 32-byte tag becomes 44 Base64 characters.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(text.toUtf8(), key, QCryptographicHash::Sha256).toBase64());
}

bool WalletKey::verify(const QByteArray &key, const QString &text, const QString &signature)
{
    // Malformed Base64 decodes to an empty array, which then fails the size check.
    const QByteArray given =
        QByteArray::fromBase64(signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray expected =
        QMessageAuthenticationCode::hash(text.toUtf8(), key, QCryptographicHash::Sha256);
    // An empty key never verifies; sizes are compared first because sodium_memcmp compares a fixed
    // length.
    return !key.isEmpty() && given.size() == expected.size() &&
           sodium_memcmp(given.constData(), expected.constData(), size_t(expected.size())) == 0;
}
