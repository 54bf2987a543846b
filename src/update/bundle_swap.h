#pragma once
// Replacing the installed program with the unpacked new one so that the old one is never lost.

#include <QString>
#include <functional>

namespace tallyfern {

struct MoveOutcome {
    bool ok = true;
    bool permissionDenied = false;
    QString error;
};

// Moves a folder to a path on the same filesystem (a rename). Tests replace it to inject faults.
using MoveFolder = std::function<MoveOutcome(const QString &from, const QString &to)>;
MoveOutcome renameFolder(const QString &from, const QString &to);

// Swaps two folders on one filesystem in one step (renameat2 RENAME_EXCHANGE): there is never a
// moment without a program at either path. `unsupported` when the filesystem cannot.
struct ExchangeOutcome {
    bool ok = true;
    bool unsupported = false;
    bool permissionDenied = false;
    QString error;
};
using ExchangeFolders = std::function<ExchangeOutcome(const QString &a, const QString &b)>;
ExchangeOutcome exchangeFolders(const QString &a, const QString &b);

struct SwapOutcome {
    enum class Kind { Done, NeedsAdministrator, Failed };
    Kind kind = Kind::Done;
    QString error;
    // Where the old program is when it could be neither replaced nor put back: keep that folder.
    QString keptAt;
};

// Exchanges `bundle` and `replacement` (the old program then lies at `replacement`). Where the
// filesystem cannot exchange: moves `bundle` to `aside`, then `replacement` to `bundle`; when that
// second move fails the old program moves back. A step refused for lack of permission before
// anything changed asks for the administrator path instead.
SwapOutcome swapBundle(const QString &bundle, const QString &replacement, const QString &aside,
                       const MoveFolder &move = renameFolder, const ExchangeFolders &exchange = exchangeFolders);

}  // namespace tallyfern
