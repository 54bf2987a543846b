#include "administrator_swap.h"

#include "signal_wait.h"
#include "update_log.h"

#include <QFile>
#include <QProcess>

namespace tallyfern {

namespace {

// $1: the installed program, $2: the unpacked new one, then what it must hold, four arguments an
// entry. The new one is first copied into a folder only the administrator can write, beside the
// old one; only that copy is checked, given its modes and moved in, so nothing the user changes
// meanwhile reaches the install. The old one is removed once the new one is in place, and moves
// back if it cannot be.
const QString kSwapScript = QStringLiteral(
    "set -u\n"
    "old=$1 new=$2\n"
    "shift 2\n"
    "digest() { if command -v sha256sum >/dev/null 2>&1; then sha256sum; else shasum -a 256; fi; }\n"
    "umask 077\n"
    "work=$(mktemp -d \"$(dirname \"$old\")/.tallyfern-update-XXXXXX\") || exit 1\n"
    "fail() { echo \"$1\" >&2; rm -rf -- \"$work\"; exit 1; }\n"
    "cp -R -- \"$new\" \"$work/new\" || fail 'cannot copy the new version'\n"
    "listed=0\n"
    "while [ $# -ge 4 ]; do\n"
    "  kind=$1 mode=$2 value=$3 path=$work/new/$4\n"
    "  shift 4\n"
    "  listed=$((listed + 1))\n"
    "  case $kind in\n"
    "  d) [ -d \"$path\" ] && [ ! -L \"$path\" ] || fail \"not a folder: $path\" ;;\n"
    "  f) [ -f \"$path\" ] && [ ! -L \"$path\" ] || fail \"not a file: $path\"\n"
    "     [ \"$(digest <\"$path\" | cut -c1-64)\" = \"$value\" ] || fail \"changed after it was verified: $path\" ;;\n"
    "  l) [ -L \"$path\" ] && [ \"$(readlink -- \"$path\")\" = \"$value\" ] || fail \"changed after it was verified: $path\"\n"
    "     continue ;;\n"
    "  *) fail \"unknown entry kind $kind\" ;;\n"
    "  esac\n"
    "  chmod \"$mode\" -- \"$path\" || fail \"cannot set the mode of $path\"\n"
    "done\n"
    "[ $# -eq 0 ] || fail 'incomplete list of the verified files'\n"
    "found=$(find \"$work/new\" -exec sh -c 'for f; do printf x; done' sh {} + | wc -c)\n"
    "[ \"$found\" -eq \"$listed\" ] || fail \"the new version holds $found entries, $listed were verified\"\n"
    "if ! mv -- \"$old\" \"$work/previous\"; then rm -rf -- \"$work\"; exit 1; fi\n"
    "if mv -- \"$work/new\" \"$old\"; then rm -rf -- \"$work\"; exit 0; fi\n"
    "if mv -- \"$work/previous\" \"$old\"; then rm -rf -- \"$work\"; fi\n"
    "exit 1\n");

QStringList treeArguments(const ExtractedTree &tree)
{
    QStringList arguments;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const char kind = it->kind == ExtractedEntry::Kind::Folder ? 'd' : it->kind == ExtractedEntry::Kind::File ? 'f' : 'l';
        arguments << QString(QLatin1Char(kind)) << QString::number(it->mode, 8)
                  << (it->value.isEmpty() ? QStringLiteral("-") : QString::fromLocal8Bit(it->value))
                  << QFile::decodeName(it.key());
    }
    return arguments;
}

}  // namespace

AdministratorCommand pkexecSwapCommand(const QString &bundle, const QString &replacement, const ExtractedTree &tree)
{
    return {QStringLiteral("pkexec"),
            QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"), kSwapScript, QStringLiteral("sh"), bundle, replacement}
                + treeArguments(tree)};
}

AdministratorCommand osascriptSwapCommand(const QString &bundle, const QString &replacement, const ExtractedTree &tree)
{
    // AppleScript's "quoted form of" quotes each argument for the shell.
    return {QStringLiteral("osascript"),
            QStringList{QStringLiteral("-e"), QStringLiteral("on run argv"),
                        QStringLiteral("-e"), QStringLiteral("set command to \"/bin/sh -c \" & quoted form of item 1 of argv & \" sh\""),
                        QStringLiteral("-e"), QStringLiteral("repeat with i from 2 to count of argv"),
                        QStringLiteral("-e"), QStringLiteral("set command to command & \" \" & quoted form of item i of argv"),
                        QStringLiteral("-e"), QStringLiteral("end repeat"),
                        QStringLiteral("-e"), QStringLiteral("do shell script command with administrator privileges"),
                        QStringLiteral("-e"), QStringLiteral("end run"), kSwapScript, bundle, replacement}
                + treeArguments(tree)};
}

QCoro::Task<QString> runAdministratorSwap(QString bundle, QString replacement, ExtractedTree tree)
{
#ifdef Q_OS_MACOS
    const AdministratorCommand command = osascriptSwapCommand(bundle, replacement, tree);
#else
    const AdministratorCommand command = pkexecSwapCommand(bundle, replacement, tree);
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
