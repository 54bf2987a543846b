#pragma once
// What the panel's placement reads from sway's answers (JSON of its IPC), read defensively: anything
// malformed reads as nothing found.

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace tallyfern {

// The focused workspace's rectangle in the answer to GET_WORKSPACES: its output less what bars and
// other panels hold, in sway's layout coordinates.
std::optional<QRect> focusedWorkspaceArea(const QByteArray &workspaces);

// A window of process `pid` titled `title` in the answer to GET_TREE: its container id and rectangle.
struct SwayWindow {
    qint64 id = 0;
    QRect rect;
};
std::optional<SwayWindow> findSwayWindow(const QByteArray &tree, qint64 pid, const QString &title);

// The panel's top-left corner in the top-right corner of the free area, 8 px in from both edges; a
// panel wider than the area keeps its left edge 8 px in.
QPoint topRightCorner(const QRect &area, int panelWidth);

// The command that moves container `id` to `corner` (numbers only, nothing from outside in it).
QByteArray swayMoveCommand(qint64 id, QPoint corner);

}  // namespace tallyfern
