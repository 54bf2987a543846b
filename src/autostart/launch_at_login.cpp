/*
 * Turns launch at login on and off by writing or removing one file in the user's own folders. The
 * platform decides once, on construction, which format and location are used, and the other
 * methods work from that stored choice. No state is kept beyond the file itself, so its presence
 * is the setting.
 */
#include "launch_at_login.h"

#include "autostart_entry.h"
#include "launch_agent_plist.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

namespace tallyfern {

namespace {

// A line feed in the path, for instance, would end the Exec line of a desktop entry early.
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

}  // namespace

LaunchAtLogin LaunchAtLogin::forExecutable(const QString &productName, const QString &executablePath)
{
    // Symlink-free, so that the entry keeps working when a link to the program is removed.
    const QString canonical = QFileInfo(executablePath).canonicalFilePath();
    // The canonical path is empty when the file does not exist; keeping the given path lets
    // enable() name it in its error.
    const QString program = canonical.isEmpty() ? executablePath : canonical;
#ifdef Q_OS_MACOS
    return LaunchAtLogin(Form::LaunchAgent,
                         QDir::homePath() + QLatin1String("/Library/LaunchAgents/") + productName + QLatin1String(".plist"),
                         productName, program);
#else
    // The file name is the product name in lower case, so "Tallyfern" gives tallyfern.desktop,
    // while the entry's Name keeps its capitals.
    const QString autostart = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                            + QLatin1String("/autostart/");
    return LaunchAtLogin(Form::AutostartEntry, autostart + productName.toLower() + QLatin1String(".desktop"),
                         productName, program);
#endif
}

LaunchAtLogin::LaunchAtLogin(Form form, QString entryFile, QString productName, QString programPath)
    : m_form(form),
      m_entryFile(std::move(entryFile)),
      m_productName(std::move(productName)),
      m_programPath(std::move(programPath))
{
}

// Looks only for the file: an entry that names an older program path still counts as enabled.
bool LaunchAtLogin::isEnabled() const
{
    return QFileInfo::exists(m_entryFile);
}

// Returns an empty string on success, otherwise the reason. Calling it again rewrites the entry
// with the current path.
QString LaunchAtLogin::enable() const
{
    if (!QDir::isAbsolutePath(m_programPath))
        return QStringLiteral("app path is not absolute: ") + m_programPath;
    if (!QFileInfo::exists(m_programPath))
        return QStringLiteral("app path doesn't exist: ") + m_programPath;
    // Neither a property list nor a desktop entry can carry one.
    if (hasControlCharacter(m_programPath))
        return QStringLiteral("app path has a control character: ") + m_programPath;

    const QString folder = QFileInfo(m_entryFile).absolutePath();
    // An existing folder counts as success.
    if (!QDir().mkpath(folder))
        return QStringLiteral("could not create the folder ") + folder;
    const QByteArray content = m_form == Form::LaunchAgent ? launchAgentPlist(m_productName, {m_programPath})
                                                           : autostartEntry(m_productName, {m_programPath});
    // Written aside and renamed over the old entry: a failed write leaves no half entry behind.
    QSaveFile file(m_entryFile);
    // The order matters: commit() runs only after a complete write, and until then the old entry
    // stays in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return QStringLiteral("could not write ") + m_entryFile + QLatin1String(": ") + file.errorString();
    return {};
}

// An entry that is already gone is a success, so this can be called repeatedly.
QString LaunchAtLogin::disable() const
{
    QFile file(m_entryFile);
    if (!file.exists() || file.remove())
        return {};
    return QStringLiteral("could not remove ") + m_entryFile + QLatin1String(": ") + file.errorString();
}

}  // namespace tallyfern
