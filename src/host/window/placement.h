#pragma once
// Where the panel drops down: pure arithmetic in physical pixels of the desktop space.

#include <QList>
#include <QPoint>
#include <QtGlobal>

#include <optional>

namespace tallyfern {

// A monitor's full area in physical pixels, and its physical pixels per logical unit.
struct Monitor {
    qint32 x = 0;
    qint32 y = 0;
    quint32 width = 0;
    quint32 height = 0;
    double scale = 1.0;
};

// Truncates toward zero into a signed 32-bit integer, saturating; NaN becomes 0.
qint32 sat32(double value);

// The panel's outer top-left corner for a point (x, y): on the first monitor holding the point, else
// on the primary monitor, else (no monitor at all) right under the point.
QPoint placePanel(double x, double y, const QList<Monitor> &monitors, const std::optional<Monitor> &primary);

}  // namespace tallyfern
