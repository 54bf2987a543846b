#pragma once
// Launch at login: the user's login entry for this program, written, queried and removed. On
// macOS it is a per-user launch agent, elsewhere an XDG autostart entry; both start the program
// from the path it ran from when the facility was set up.

#include <QString>

namespace tallyfern {

class LaunchAtLogin {
public:
    enum class Form { LaunchAgent, AutostartEntry };

    // The entry in the user's own folders, in the platform's form, that starts the program at
    // `executablePath` (the running one, recorded at start), symbolic links resolved.
    static LaunchAtLogin forExecutable(const QString &productName, const QString &executablePath);
    // The entry file `entryFile` that starts `programPath`.
    LaunchAtLogin(Form form, QString entryFile, QString productName, QString programPath);

    QString entryFile() const { return m_entryFile; }
    QString programPath() const { return m_programPath; }

    // True exactly when the entry file exists; its content is not looked at.
    bool isEnabled() const;
    // Writes the entry afresh, creating its folder when missing. Empty on success, else the error;
    // nothing is written when the program path is not usable.
    QString enable() const;
    // Removes the entry when there is one. Empty on success, else the error.
    QString disable() const;

private:
    Form m_form;
    QString m_entryFile;
    QString m_productName;
    QString m_programPath;
};

}  // namespace tallyfern
