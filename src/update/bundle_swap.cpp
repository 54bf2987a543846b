/*
 * Replaces the installed folder by renames: one atomic exchange first, then a move aside and a
 * move in where exchanging is unsupported. swapBundle gets both operations as callables and judges
 * them only by their outcome flags, so each must turn errno into those flags. Only a refusal
 * before the first change may become NeedsAdministrator.
 */
#include "bundle_swap.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace tallyfern {

MoveOutcome renameFolder(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    // Saved at once, because building the strings below can overwrite errno.
    const int error = errno;
    return {false, error == EACCES || error == EPERM,
            QStringLiteral("cannot move %1 to %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(error)))};
}

ExchangeOutcome exchangeFolders(const QString &a, const QString &b)
{
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                    RENAME_EXCHANGE)
        == 0)
        return {};
    const int error = errno;
    // These mean that exchanging is unavailable here, so swapBundle goes on to plain moves; other
    // errors end the swap.
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP)
        return {false, true, false, {}};
    return {false, false, error == EACCES || error == EPERM,
            QStringLiteral("cannot exchange %1 and %2: %3").arg(a, b, QString::fromLocal8Bit(std::strerror(error)))};
#else
    Q_UNUSED(a)
    Q_UNUSED(b)
    return {false, true, false, {}};
#endif
}

SwapOutcome swapBundle(const QString &bundle, const QString &replacement, const QString &aside, const MoveFolder &move,
                       const ExchangeFolders &exchange)
{
    using Kind = SwapOutcome::Kind;
    const ExchangeOutcome exchanged = exchange(bundle, replacement);
    if (exchanged.ok)
        return {Kind::Done, {}, {}};
    if (!exchanged.unsupported)
        return {exchanged.permissionDenied ? Kind::NeedsAdministrator : Kind::Failed, exchanged.error, {}};

    const MoveOutcome setAside = move(bundle, aside);
    if (!setAside.ok)
        return {setAside.permissionDenied ? Kind::NeedsAdministrator : Kind::Failed, setAside.error, {}};

    // Nothing lies at bundle now, so a failure, even for lack of permission, first tries to move
    // the old program back and is reported as Failed.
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
