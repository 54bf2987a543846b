/*
 * Converts a click on the status item between Qt geometry and the JSON object that travels in the
 * event. from() builds the payload, toJson() writes it, and fromJson() reads the same six keys
 * back. A coordinate that is not finite becomes null on the way out and so returns as 0.
 */
#include "tray_click_payload.h"

#include <algorithm>
#include <cmath>

namespace tallyfern {

namespace {

QJsonValue number(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

}  // namespace

TrayClickPayload TrayClickPayload::from(QPointF pointer, const QRectF &item)
{
    TrayClickPayload payload;
    payload.x = pointer.x();
    payload.y = pointer.y();
    if (!item.isEmpty()) {
        payload.rectX = std::round(item.x());
        payload.rectY = std::round(item.y());
        payload.rectW = std::max(0.0, std::round(item.width()));
        payload.rectH = std::max(0.0, std::round(item.height()));
    }
    return payload;
}

QJsonObject TrayClickPayload::toJson() const
{
    return {{QStringLiteral("x"), number(x)},          {QStringLiteral("y"), number(y)},
            {QStringLiteral("rect_x"), number(rectX)}, {QStringLiteral("rect_y"), number(rectY)},
            {QStringLiteral("rect_w"), number(rectW)}, {QStringLiteral("rect_h"), number(rectH)}};
}

TrayClickPayload TrayClickPayload::fromJson(const QJsonObject &payload)
{
    const auto number = [&](const char *key) { return payload.value(QLatin1String(key)).toDouble(0); };
    // The values fill the struct by position, so their order must follow the declaration order of
    // its fields.
    return {number("x"), number("y"), number("rect_x"), number("rect_y"), number("rect_w"), number("rect_h")};
}

}  // namespace tallyfern
