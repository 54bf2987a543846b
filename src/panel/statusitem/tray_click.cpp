/*
 * Places a click within the item's rectangle to decide whether it hit the glyph and where the
 * panel hangs.
 */
#include "tray_click.h"

namespace tallyfern {

bool isGlyphHit(const TrayClickPayload &click, bool running, bool paused, double iconFraction)
{
    // Click x 120 on an item starting at 100, 80 wide, gives 0.25.
    const double fraction = click.rectW > 0 ? (click.x - click.rectX) / click.rectW : 0;
    return (!running && !paused) || fraction <= iconFraction;
}

std::optional<QPointF> panelAnchor(const TrayClickPayload &click, bool squareSlot)
{
    if (!squareSlot)
        return QPointF(click.x, click.y);
    if (click.rectW > 0 && click.rectH > 0)
        return QPointF(click.x, click.rectY + click.rectH);
    return std::nullopt;
}

}  // namespace tallyfern
