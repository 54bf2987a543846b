#pragma once
// Between Qt's device-independent coordinates and physical pixels of the desktop space (origin at
// the main display's top-left corner, y downward), in which placement and tray clicks are expressed.

#include "placement.h"

#include <QList>
#include <QPointF>
#include <QRect>

#include <optional>

namespace tallyfern {

// A screen as Qt reports it: its geometry in Qt's units and its device pixel ratio.
struct ScreenArea {
    QRect geometry;
    double ratio = 1.0;
};

// Qt's screens, the primary one first.
QList<ScreenArea> screenAreas();

Monitor physicalMonitor(const ScreenArea &screen);
QPointF toPhysical(QPointF logical, const QList<ScreenArea> &screens);
QPointF toLogical(QPointF physical, const QList<ScreenArea> &screens);
// A rectangle by its two corners, each converted on the screen that holds it.
QRectF toPhysical(const QRectF &logical, const QList<ScreenArea> &screens);

}  // namespace tallyfern
