/*
 * Makes and checks folders and files reserved to the process's user, using POSIX calls. make and
 * check lstat the cleaned path and pass what they find to takeFolder, which refuses links,
 * non-folders, other owners and sticky folders, and, for make only, strips group and other bits.
 * makeFile runs the same kind of checks on an opened descriptor. Each failure returns false and,
 * when error is given, fills it with a reason.
 */
#include "privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// Reads errno, so it must be called right after the failing call.
QString systemError(const QString &what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Checks what lstat() found at a folder's path; with `fix`, takes away the group and other bits.
bool takeFolder(const QString &path, const struct stat &info, bool fix, QString *error)
{
    // The refusals come before any change, and a link is reported as a link even when it points to
    // a folder of this user.
    if (S_ISLNK(info.st_mode))
        return fail(error, QStringLiteral("%1 is a symbolic link").arg(path));
    if (!S_ISDIR(info.st_mode))
        return fail(error, QStringLiteral("%1 is not a folder").arg(path));
    if (info.st_uid != ::geteuid())
        return fail(error, QStringLiteral("%1 belongs to user id %2").arg(path).arg(info.st_uid));
    if (info.st_mode & S_ISVTX)
        return fail(error, QStringLiteral("%1 is a shared (sticky) folder").arg(path));
    if ((info.st_mode & 077) == 0)
        return true;
    if (!fix)
        return fail(error, QStringLiteral("%1 is open to other users (mode %2)")
                               .arg(path)
                               .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    // st_mode & 0700 keeps only the owner's bits: 0755 and 0770 both become 0700.
    if (::chmod(QFile::encodeName(path).constData(), info.st_mode & 0700) != 0)
        return fail(error, systemError(QStringLiteral("cannot restrict"), path));
    return true;
}

} // namespace

namespace PrivateFolder {

bool make(const QString &path, QString *error)
{
    if (path.isEmpty())
        return fail(error, QStringLiteral("no folder given"));
    // cleanPath drops a trailing slash, which would otherwise make lstat follow a link at the
    // folder's place.
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    struct stat info;
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            return fail(error, systemError(QStringLiteral("cannot inspect"), path));
        const QString parent = QFileInfo(QDir::cleanPath(path)).path();
        if (!QDir().mkpath(parent))
            return fail(error, QStringLiteral("cannot make %1").arg(parent));
        // EEXIST covers a folder made between the lstat and the mkdir. The second lstat then
        // checks whatever is there, so a link that appeared meanwhile is still refused.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return fail(error, systemError(QStringLiteral("cannot make"), path));
        if (::lstat(native.constData(), &info) != 0)
            return fail(error, systemError(QStringLiteral("cannot inspect"), path));
    }
    return takeFolder(path, info, true, error);
}

bool check(const QString &path, QString *error)
{
    if (path.isEmpty())
        return fail(error, QStringLiteral("no folder given"));
    struct stat info;
    if (::lstat(QFile::encodeName(QDir::cleanPath(path)).constData(), &info) != 0)
        return fail(error, systemError(QStringLiteral("cannot inspect"), path));
    return takeFolder(path, info, false, error);
}

bool makeFile(const QString &path, QString *error)
{
    // There is no O_EXCL, so an existing file is taken rather than refused. fstat and fchmod work
    // on the opened descriptor, so the checks and the change apply to the same file that was
    // opened.
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW: a link in the file's place is refused, not followed; O_NONBLOCK: a FIFO planted
    // there does not hold the process up.
    const int fd = ::open(native.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(error, systemError(QStringLiteral("cannot open"), path));
    struct stat info;
    bool ok = false;
    if (::fstat(fd, &info) != 0)
        fail(error, systemError(QStringLiteral("cannot inspect"), path));
    else if (!S_ISREG(info.st_mode))
        fail(error, QStringLiteral("%1 is not a regular file").arg(path));
    else if (info.st_uid != ::geteuid())
        fail(error, QStringLiteral("%1 belongs to user id %2").arg(path).arg(info.st_uid));
    else if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0)
        fail(error, systemError(QStringLiteral("cannot restrict"), path));
    else
        ok = true;
    ::close(fd);
    return ok;
}

} // namespace PrivateFolder
