/*
 * Reads the click's numbers out of JSON, then tells a glyph click by how far across the item the
 * pointer landed.
 */
#include "tray_click.h"

namespace tallyfern {

TrayClickPayload TrayClickPayload::fromJson(const QJsonObject &payload)
{
    const auto number = [&](const char *key) { return payload.value(QLatin1String(key)).toDouble(0); };
    return {number("x"), number("y"), number("rect_x"), number("rect_y"), number("rect_w"), number("rect_h")};
}

bool isGlyphHit(const TrayClickPayload &click, bool running, bool paused, double iconFraction)
{
    // With rect_x 100, rect_w 80 and x 120 the fraction is 0.25.
    const double fraction = click.rect_w > 0 ? (click.x - click.rect_x) / click.rect_w : 0;
    return (!running && !paused) || fraction <= iconFraction;
}

}  // namespace tallyfern
