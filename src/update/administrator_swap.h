#pragma once
// The swap run with administrator rights, for an install folder the user may not change:
// `pkexec` on Linux, AppleScript's "with administrator privileges" on macOS.

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

namespace tallyfern {

struct AdministratorCommand {
    QString program;
    QStringList arguments;
};

// The paths travel as separate arguments, never inside the script text, so no character in them
// can change what runs.
AdministratorCommand pkexecSwapCommand(const QString &bundle, const QString &replacement);
AdministratorCommand osascriptSwapCommand(const QString &bundle, const QString &replacement);

// Runs this platform's command and waits for it (the user may be typing a password meanwhile).
// Empty on success, else "Failed to move the new app into place" and why.
QCoro::Task<QString> runAdministratorSwap(QString bundle, QString replacement);

}  // namespace tallyfern
