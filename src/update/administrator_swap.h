#pragma once
// The swap run with administrator rights, for an install folder the user may not change:
// `pkexec` on Linux, AppleScript's "with administrator privileges" on macOS.

#include "archive_extraction.h"

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

namespace tallyfern {

struct AdministratorCommand {
    QString program;
    QStringList arguments;
};

// The paths travel as separate arguments, never inside the script text, so no character in them
// can change what runs. `replacement` is a folder the user can still change: the administrator
// copies it into a folder of its own and installs the copy only when it is exactly `tree` (each
// entry as four arguments: kind, mode, digest or link target, path).
AdministratorCommand pkexecSwapCommand(const QString &bundle, const QString &replacement, const ExtractedTree &tree);
AdministratorCommand osascriptSwapCommand(const QString &bundle, const QString &replacement, const ExtractedTree &tree);

// Runs this platform's command and waits for it (the user may be typing a password meanwhile).
// Empty on success, else "Failed to move the new app into place" and why.
QCoro::Task<QString> runAdministratorSwap(QString bundle, QString replacement, ExtractedTree tree);

}  // namespace tallyfern
