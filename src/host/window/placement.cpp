#include "placement.h"

#include "panel_size.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallyfern {

namespace {

// The panel's width and compact height in logical units; its current size is deliberately not used.
constexpr double panelWidth = panel_size::width;
constexpr double panelHeight = panel_size::height;
constexpr qint64 margin = 8;

qint32 clamp32(qint64 value)
{
    return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

bool contains(const Monitor &m, qint64 x, qint64 y)
{
    return m.x <= x && x < qint64(m.x) + m.width && m.y <= y && y < qint64(m.y) + m.height;
}

}  // namespace

qint32 sat32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (value >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint32(value);  // truncates toward zero
}

// Sums are taken in 64 bits and saturated at the end, so monitors near the 32-bit limits cannot wrap.
QPoint placePanel(double x, double y, const QList<Monitor> &monitors, const std::optional<Monitor> &primary)
{
    const qint64 xi = sat32(x);
    const qint64 yi = sat32(y);

    std::optional<Monitor> chosen;
    for (const Monitor &m : monitors) {
        if (contains(m, xi, yi)) {
            chosen = m;
            break;
        }
    }
    if (!chosen)
        chosen = primary;

    if (!chosen) {
        // Half the panel width, unscaled: nothing tells the scale here.
        return QPoint(clamp32(std::max<qint64>(sat32(x - panelWidth / 2), margin)), clamp32(yi + margin));
    }

    const Monitor &m = *chosen;
    const qint64 pw = sat32(panelWidth * m.scale);
    const qint64 ph = sat32(panelHeight * m.scale);
    const qint64 minX = qint64(m.x) + margin;
    const qint64 maxX = std::max(qint64(m.x) + m.width - pw - margin, minX);
    const qint64 wantX = sat32(x - double(pw) * 0.5);
    const qint64 left = wantX < minX ? minX : std::min(wantX, maxX);
    const qint64 maxTop = std::max(qint64(m.y) + margin, qint64(m.y) + m.height - ph - margin);
    const qint64 top = std::min(yi + margin, maxTop);  // no lower limit: a point above the monitor stays above
    return QPoint(clamp32(left), clamp32(top));
}

}  // namespace tallyfern
