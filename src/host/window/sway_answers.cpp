/*
 * Turns sway's JSON answers into rectangles and window ids, and builds the command that moves a
 * window. The workspace area feeds topRightCorner(), whose corner goes with the id from
 * findSwayWindow() into swayMoveCommand(). Text that is not valid JSON parses to an empty array or
 * object, so the lookups find nothing.
 */
#include "sway_answers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallyfern {

namespace {

constexpr int margin = 8;

std::optional<int> intMember(const QJsonObject &object, QLatin1String name)
{
    const QJsonValue value = object.value(name);
    // A missing or non-numeric member becomes NaN, which fails both range comparisons; a fraction
    // is cut off, so 3.7 gives 3.
    const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!value.isDouble() || !(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(number);
}

std::optional<QRect> rectMember(const QJsonObject &object)
{
    const QJsonObject rect = object.value(QLatin1String("rect")).toObject();
    const auto x = intMember(rect, QLatin1String("x"));
    const auto y = intMember(rect, QLatin1String("y"));
    const auto width = intMember(rect, QLatin1String("width"));
    const auto height = intMember(rect, QLatin1String("height"));
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

// Depth-first through tiled and floating children; a tree nested deeper than any real one is refused
// rather than walked.
std::optional<SwayWindow> findIn(const QJsonObject &node, qint64 pid, const QString &title, int depth)
{
    if (depth > 64)
        return std::nullopt;
    const QJsonValue nodePid = node.value(QLatin1String("pid"));
    // Sway's ids are small whole numbers; any other number would not convert to one.
    const double id = node.value(QLatin1String("id")).toDouble(-1);
    // The default of -1 rejects a missing id, and up to 2^53 a double holds whole numbers exactly,
    // so the conversion to qint64 loses nothing.
    if (nodePid.isDouble() && nodePid.toDouble() == double(pid) && id >= 0 && id <= double(1LL << 53) &&
        id == std::floor(id) && node.value(QLatin1String("name")).toString() == title) {
        // A match without a usable rectangle does not end the search: its children are still
        // tried.
        if (const std::optional<QRect> rect = rectMember(node))
            return SwayWindow{qint64(id), *rect};
    }
    for (const QLatin1String children : {QLatin1String("nodes"), QLatin1String("floating_nodes")}) {
        for (const QJsonValue child : node.value(children).toArray()) {
            if (std::optional<SwayWindow> found = findIn(child.toObject(), pid, title, depth + 1))
                return found;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QRect> focusedWorkspaceArea(const QByteArray &workspaces)
{
    for (const QJsonValue workspace : QJsonDocument::fromJson(workspaces).array()) {
        const QJsonObject object = workspace.toObject();
        // The first focused workspace decides, even when its rectangle is malformed and nothing is
        // returned.
        if (object.value(QLatin1String("focused")).toBool())
            return rectMember(object);
    }
    return std::nullopt;
}

std::optional<SwayWindow> findSwayWindow(const QByteArray &tree, qint64 pid, const QString &title)
{
    return findIn(QJsonDocument::fromJson(tree).object(), pid, title, 0);
}

QPoint topRightCorner(const QRect &area, int panelWidth)
{
    const auto clamped = [](qint64 value) {
        return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    // An area 1920 wide at x 0 and a panel of 400 give 1920 - 400 - 8 = 1512. With an area only
    // 300 wide the result is -108, and the left margin of 8 wins.
    const qint64 right = qint64(area.x()) + area.width() - panelWidth - margin;
    return QPoint(clamped(std::max<qint64>(right, qint64(area.x()) + margin)), clamped(qint64(area.y()) + margin));
}

QByteArray swayMoveCommand(qint64 id, QPoint corner)
{
    // Id 12 and corner (1512, 8) give "[con_id=12] move absolute position 1512 8".
    return QByteArrayLiteral("[con_id=") + QByteArray::number(id) + QByteArrayLiteral("] move absolute position ") +
           QByteArray::number(corner.x()) + ' ' + QByteArray::number(corner.y());
}

}  // namespace tallyfern
