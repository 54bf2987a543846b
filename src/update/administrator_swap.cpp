#include "administrator_swap.h"

#include "signal_wait.h"
#include "update_log.h"

#include <QProcess>

namespace tallyfern {

namespace {

// $1: the installed program, $2: the unpacked new one. The new one is first copied beside the old
// one, so that the swap itself is two renames on one filesystem; the old one is removed only
// once the new one is in place, and moves back if it cannot be.
const QString kSwapScript = QStringLiteral(
    "set -u\n"
    "old=$1 new=$2\n"
    "work=$(mktemp -d \"$(dirname \"$old\")/.tallyfern-update-XXXXXX\") || exit 1\n"
    "if ! cp -R -- \"$new\" \"$work/new\"; then rm -rf -- \"$work\"; exit 1; fi\n"
    "if ! mv -- \"$old\" \"$work/previous\"; then rm -rf -- \"$work\"; exit 1; fi\n"
    "if mv -- \"$work/new\" \"$old\"; then rm -rf -- \"$work\"; exit 0; fi\n"
    "if mv -- \"$work/previous\" \"$old\"; then rm -rf -- \"$work\"; fi\n"
    "exit 1\n");

}  // namespace

AdministratorCommand pkexecSwapCommand(const QString &bundle, const QString &replacement)
{
    return {QStringLiteral("pkexec"),
            {QStringLiteral("/bin/sh"), QStringLiteral("-c"), kSwapScript, QStringLiteral("sh"), bundle, replacement}};
}

AdministratorCommand osascriptSwapCommand(const QString &bundle, const QString &replacement)
{
    // AppleScript's "quoted form of" quotes each argument for the shell.
    return {QStringLiteral("osascript"),
            {QStringLiteral("-e"), QStringLiteral("on run argv"),
             QStringLiteral("-e"),
             QStringLiteral("do shell script \"/bin/sh -c \" & quoted form of item 1 of argv & \" sh \" & quoted form "
                            "of item 2 of argv & \" \" & quoted form of item 3 of argv with administrator privileges"),
             QStringLiteral("-e"), QStringLiteral("end run"), kSwapScript, bundle, replacement}};
}

QCoro::Task<QString> runAdministratorSwap(QString bundle, QString replacement)
{
#ifdef Q_OS_MACOS
    const AdministratorCommand command = osascriptSwapCommand(bundle, replacement);
#else
    const AdministratorCommand command = pkexecSwapCommand(bundle, replacement);
#endif
    qCInfo(lcUpdate).noquote() << "moving the new version into place with administrator rights:" << command.program;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(command.program, command.arguments, QIODevice::ReadOnly);
    // No time limit: the system may be waiting for the user to authenticate. Waiting on the state
    // also ends when the program cannot be started at all.
    while (process.state() != QProcess::NotRunning)
        co_await SignalWait(&process, &QProcess::stateChanged);
    const QString failure = QStringLiteral("Failed to move the new app into place");
    if (process.error() == QProcess::FailedToStart)
        co_return failure + QStringLiteral(": %1 could not be started (%2)").arg(command.program, process.errorString());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
        co_return failure + QStringLiteral(": %1 ended with status %2%3")
                                .arg(command.program)
                                .arg(process.exitCode())
                                .arg(output.isEmpty() ? QString() : QStringLiteral(" (") + output.left(500) + QLatin1Char(')'));
    }
    co_return QString();
}

}  // namespace tallyfern
