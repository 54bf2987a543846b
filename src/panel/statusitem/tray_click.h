#pragma once
// The rules for a click on the status item: glyph or elsewhere, and where the panel drops from.

#include "tray_click_payload.h"

#include <QPointF>
#include <optional>

namespace tallyfern {

// In the idle state (nothing running or paused) every click is a glyph click; otherwise a click is
// one when its share of the item's width is at most iconFraction. An item of unknown width (rectW
// 0) makes every click a glyph click.
bool isGlyphHit(const TrayClickPayload &click, bool running, bool paused, double iconFraction);

// The point under which a click shows the panel. On a wide slot (macOS) the click point. On a square
// slot (Linux trays) the click point lies inside the tray: the item's bottom edge under the click
// where the host knows the item's rectangle, else none, and the host chooses the place.
std::optional<QPointF> panelAnchor(const TrayClickPayload &click, bool squareSlot);

}  // namespace tallyfern
