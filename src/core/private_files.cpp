/*
 * Keeps folders and files to their owner by setting the permission bits directly.
 */
#include "private_files.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace tallyfern {

bool makePrivateFolder(const QString &folder)
{
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString parent = QFileInfo(path).path();
    // Recursion stops at an existing folder or at the root, which is its own parent. Parents that
    // already exist keep their mode.
    if (parent != path && !QFileInfo(parent).isDir() && !makePrivateFolder(parent))
        return false;
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0)
        return true;  // the umask only ever takes bits away
    if (errno != EEXIST)
        return false;
    struct stat status;
    if (::stat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    // Mode 0755 has 055 set for others, so it becomes 0700; the owner's own bits are kept.
    return (status.st_mode & 077) == 0 || ::chmod(native.constData(), status.st_mode & 0700) == 0;
}

bool makePrivate(QFileDevice &file)
{
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace tallyfern
