/*
 * Decides by relative position whether a click hit the glyph.
 */
#include "tray_click.h"

namespace tallyfern {

bool isGlyphHit(const TrayClickPayload &click, bool running, bool paused, double iconFraction)
{
    // With x 130, rectX 100 and rectW 184 the share is 30 / 184, about 0.16: a hit when
    // iconFraction is 0.36.
    const double fraction = click.rectW > 0 ? (click.x - click.rectX) / click.rectW : 0;
    return (!running && !paused) || fraction <= iconFraction;
}

}  // namespace tallyfern
