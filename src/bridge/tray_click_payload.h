#pragma once
// The payload of `control-tray-click`: pointer and item rectangle in physical desktop pixels; the
// host writes it, the panel reads it.

#include <QJsonObject>
#include <QPointF>
#include <QRectF>

namespace tallyfern {

struct TrayClickPayload {
    double x = 0;
    double y = 0;
    double rectX = 0;
    double rectY = 0;
    double rectW = 0;
    double rectH = 0;

    // The item's edges and extent are whole pixels, its extent never negative; a pointer position is
    // kept as it is. An empty rectangle (a host that reports no geometry) gives zeros.
    static TrayClickPayload from(QPointF pointer, const QRectF &item);

    // Six numbers; one that is not finite is written as null.
    QJsonObject toJson() const;
    // Members that are missing or not numbers read as 0.
    static TrayClickPayload fromJson(const QJsonObject &payload);
};

}  // namespace tallyfern
