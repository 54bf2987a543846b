/*
 * Works out where the panel goes, then shows it. Points arrive in physical pixels and placePanel()
 * calculates in them, while the window takes Qt's logical units, so showPanelAt() converts the
 * resulting corner back. The top-right variant only picks a point and goes through showPanelAt().
 */
#include "show_panel.h"

#include "desktop_space.h"
#include "panel_window.h"
#include "placement.h"

#include <QGuiApplication>
#include <QScreen>

namespace tallyfern {

void showPanelAt(PanelWindow &panel, double x, double y)
{
    const QList<ScreenArea> screens = screenAreas();
    QList<Monitor> monitors;
    for (const ScreenArea &screen : screens)
        monitors.append(physicalMonitor(screen));
    // screenAreas() lists the primary screen first, and monitors keeps that order.
    const std::optional<Monitor> primary =
        monitors.isEmpty() ? std::nullopt : std::optional<Monitor>(monitors.first());

    const QPoint corner = placePanel(x, y, monitors, primary);
    panel.setPosition(toLogical(QPointF(corner), screens).toPoint());
    panel.show();
}

void showPanelCentred(PanelWindow &panel)
{
    if (const QScreen *screen = panel.screen()) {
        const QRect area = screen->geometry();
        const QSize size = panel.size();
        // Screen geometry and panel size are both logical, so no conversion is needed: 400 wide on
        // a 1920 screen at x 0 gives x 760.
        panel.setPosition(QPoint(area.x() + (area.width() - size.width()) / 2,
                                 area.y() + (area.height() - size.height()) / 2));
    }
    panel.show();
}

void showPanelAtTopRight(PanelWindow &panel)
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary) {
        panel.show();
        return;
    }
    const QRect free = primary->availableGeometry();
    // The last physical pixel of the free area's top row: the point stays on the primary screen.
    const QPointF corner = toPhysical(QPointF(free.topLeft()), screenAreas())
                         + QPointF(free.width() * primary->devicePixelRatio() - 1, 0);
    showPanelAt(panel, corner.x(), corner.y());
}

}  // namespace tallyfern
