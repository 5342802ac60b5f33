#pragma once

#include <QString>

// Folders and files that only this user may reach: the stored state, the hand-over channel.
//
// A folder or file is taken only when it is a real one (not a symbolic link) owned by this process's
// user. A folder that is sticky (a shared temp folder) is never changed.
namespace PrivateFolder {

// Makes the folder (and missing parents) with mode 0700, or takes an existing one after removing its
// group and other permission bits. False, with the reason in `error`, when the path is a link, not a
// folder, someone else's, sticky, or cannot be made or changed.
bool make(const QString &path, QString *error = nullptr);

// Checks a folder without changing it: a real folder of this user with no group or other
// permission bits.
bool check(const QString &path, QString *error = nullptr);

// Makes the file empty with mode 0600 when it is missing, or removes the group and other permission
// bits of an existing regular file of this user. False (with the reason) for a link, a file that is
// not regular or belongs to someone else, or one that cannot be made or changed.
bool makeFile(const QString &path, QString *error = nullptr);

} // namespace PrivateFolder
