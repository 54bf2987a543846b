#include "desktop_space.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace tallyfern {

// macOS counts in points from the main display's corner: physical = points × scale. Elsewhere Qt keeps
// each screen's top-left at its native position and divides only its extent by the device pixel
// ratio, so a point converts relative to the top-left of the screen that holds it.
namespace {

QPointF scaledOrigin(const ScreenArea &screen)
{
#ifdef Q_OS_MACOS
    return QPointF(screen.geometry.topLeft()) * screen.ratio;
#else
    return QPointF(screen.geometry.topLeft());
#endif
}

QRectF physicalRect(const ScreenArea &screen)
{
    return QRectF(scaledOrigin(screen), QSizeF(screen.geometry.size()) * screen.ratio);
}

// The screen holding the point, else the primary one.
template<typename Rect>
const ScreenArea *screenAt(QPointF point, const QList<ScreenArea> &screens, Rect rectOf)
{
    for (const ScreenArea &screen : screens) {
        if (rectOf(screen).contains(point))
            return &screen;
    }
    return screens.isEmpty() ? nullptr : &screens.first();
}

}  // namespace

QList<ScreenArea> screenAreas()
{
    QList<ScreenArea> areas;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append({primary->geometry(), primary->devicePixelRatio()});
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.append({screen->geometry(), screen->devicePixelRatio()});
    }
    return areas;
}

Monitor physicalMonitor(const ScreenArea &screen)
{
    const QRectF area = physicalRect(screen);
    return Monitor{qint32(std::lround(area.x())), qint32(std::lround(area.y())),
                   quint32(std::lround(area.width())), quint32(std::lround(area.height())), screen.ratio};
}

QPointF toPhysical(QPointF logical, const QList<ScreenArea> &screens)
{
    const ScreenArea *screen =
        screenAt(logical, screens, [](const ScreenArea &s) { return QRectF(s.geometry); });
    if (!screen)
        return logical;
    const QPointF topLeft(screen->geometry.topLeft());
    return scaledOrigin(*screen) + (logical - topLeft) * screen->ratio;
}

QPointF toLogical(QPointF physical, const QList<ScreenArea> &screens)
{
    const ScreenArea *screen = screenAt(physical, screens, physicalRect);
    if (!screen)
        return physical;
    return QPointF(screen->geometry.topLeft()) + (physical - scaledOrigin(*screen)) / screen->ratio;
}

QRectF toPhysical(const QRectF &logical, const QList<ScreenArea> &screens)
{
    return QRectF(toPhysical(logical.topLeft(), screens), toPhysical(logical.bottomRight(), screens));
}

}  // namespace tallyfern
