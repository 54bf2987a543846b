/*
 * Positions the panel before showing it, either from a physical point by way of placePanel or from
 * the geometry of its own screen.
 */
#include "show_panel.h"

#include "desktop_space.h"
#include "placement.h"

#include <QScreen>
#include <QWindow>

namespace tallyfern {

namespace {

void showAndFocus(QWindow &panel)
{
    panel.show();
    panel.raise();
    panel.requestActivate();
}

}  // namespace

void showPanelAt(QWindow &panel, double x, double y)
{
    const QList<ScreenArea> screens = screenAreas();
    QList<Monitor> monitors;
    for (const ScreenArea &screen : screens)
        monitors.append(physicalMonitor(screen));
    // screenAreas() lists the primary screen first, so the first monitor is the primary one.
    const std::optional<Monitor> primary =
        monitors.isEmpty() ? std::nullopt : std::optional<Monitor>(monitors.first());

    const QPoint corner = placePanel(x, y, monitors, primary);
    // placePanel works in physical pixels, while setPosition takes Qt's logical coordinates.
    panel.setPosition(toLogical(QPointF(corner), screens).toPoint());
    showAndFocus(panel);
}

void showPanelCentred(QWindow &panel)
{
    if (const QScreen *screen = panel.screen()) {
        const QRect area = screen->geometry();
        // A 400 wide panel on a 1920 wide screen at x 0 lands at 760.
        panel.setPosition(area.x() + (area.width() - panel.width()) / 2,
                          area.y() + (area.height() - panel.height()) / 2);
    }
    showAndFocus(panel);
}

}  // namespace tallyfern
