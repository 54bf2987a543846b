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

struct SwapOutcome {
    enum class Kind { Done, NeedsAdministrator, Failed };
    Kind kind = Kind::Done;
    QString error;
    // Where the old program is when it could be neither replaced nor put back: keep that folder.
    QString keptAt;
};

// Moves `bundle` to `aside`, then `replacement` to `bundle`; when that second move fails the old
// program moves back. A move refused for lack of permission before anything changed asks for
// the administrator path instead.
SwapOutcome swapBundle(const QString &bundle, const QString &replacement, const QString &aside,
                       const MoveFolder &move = renameFolder);

}  // namespace tallyfern
