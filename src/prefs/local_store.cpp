#include "local_store.h"

#include "prefs_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace tallyfern {

LocalStore::LocalStore(const QString &folder)
    : m_folder(folder)
{
    const QFileInfo info(folder);
    // Private to the user, as every file of ours: the records name what the user works on.
    m_open = !folder.isEmpty() && QDir().mkpath(folder) && info.isDir() && info.isWritable()
        && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!m_open)
        qCWarning(lcPrefs) << "local store unavailable, preferences stay in memory:" << folder;
}

QString LocalStore::standardFolder()
{
    // Named like the bundle identifier, as the platform's per-user data folders expect.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/com.tallyfern.desktop/local-store");
}

QString LocalStore::filePath(const QString &key) const
{
    if (!m_open || key.isEmpty())
        return {};
    // Percent-encoding keeps any key a single plain file name ("." and "~" encoded too, so a key
    // can never name "." or "..").
    const QByteArray name = key.toUtf8().toPercentEncoding("-_", ".~");
    return m_folder + QLatin1Char('/') + QString::fromLatin1(name);
}

std::optional<QString> LocalStore::get(const QString &key) const
{
    const QString path = filePath(key);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPrefs) << "local store read failed:" << key << file.errorString();
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

bool LocalStore::set(const QString &key, const QString &value)
{
    const QString path = filePath(key);
    if (path.isEmpty())
        return false;
    QSaveFile file(path);  // written beside the target, flushed to disk, then renamed over it
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(value.toUtf8()) < 0 || !file.commit()) {
        qCWarning(lcPrefs) << "local store write failed:" << key << file.errorString();
        return false;
    }
    return true;
}

bool LocalStore::remove(const QString &key)
{
    const QString path = filePath(key);
    if (path.isEmpty())
        return false;
    if (QFile::exists(path) && !QFile::remove(path)) {
        qCWarning(lcPrefs) << "local store remove failed:" << key;
        return false;
    }
    return true;
}

}  // namespace tallyfern
