#include "bundle_swap.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tallyfern {

MoveOutcome renameFolder(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    const int error = errno;
    return {false, error == EACCES || error == EPERM,
            QStringLiteral("cannot move %1 to %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(error)))};
}

SwapOutcome swapBundle(const QString &bundle, const QString &replacement, const QString &aside, const MoveFolder &move)
{
    using Kind = SwapOutcome::Kind;
    const MoveOutcome setAside = move(bundle, aside);
    if (!setAside.ok)
        return {setAside.permissionDenied ? Kind::NeedsAdministrator : Kind::Failed, setAside.error, {}};

    const MoveOutcome moveIn = move(replacement, bundle);
    if (moveIn.ok)
        return {Kind::Done, {}, {}};

    const QString failure = QStringLiteral("Failed to move the new app into place: ") + moveIn.error;
    const MoveOutcome moveBack = move(aside, bundle);
    if (moveBack.ok)
        return {Kind::Failed, failure + QStringLiteral(" (the installed program was put back)"), {}};
    return {Kind::Failed,
            failure + QStringLiteral(" (and the installed program could not be put back: %1; it is kept at %2)")
                          .arg(moveBack.error, aside),
            aside};
}

}  // namespace tallyfern
