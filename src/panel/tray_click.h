#pragma once
// The `control-tray-click` payload and the rule that tells a click on the glyph from one elsewhere.

#include <QJsonObject>

namespace tallyfern {

struct TrayClickPayload {
    double x = 0, y = 0;  // the pointer
    double rect_x = 0, rect_y = 0, rect_w = 0, rect_h = 0;  // the item; all zero when unknown

    // Members that are missing or not numbers read as 0.
    static TrayClickPayload fromJson(const QJsonObject &payload);
};

// In the idle state (nothing running or paused) every click is a glyph click; otherwise a click is
// one when its share of the item's width is at most iconFraction. An item of unknown width (rect_w
// 0) makes every click a glyph click.
bool isGlyphHit(const TrayClickPayload &click, bool running, bool paused, double iconFraction);

}  // namespace tallyfern
