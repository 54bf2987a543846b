#pragma once
// The rule that tells a click on the glyph from one elsewhere on the status item.

#include "tray_click_payload.h"

namespace tallyfern {

// In the idle state (nothing running or paused) every click is a glyph click; otherwise a click is
// one when its share of the item's width is at most iconFraction. An item of unknown width (rectW
// 0) makes every click a glyph click.
bool isGlyphHit(const TrayClickPayload &click, bool running, bool paused, double iconFraction);

}  // namespace tallyfern
