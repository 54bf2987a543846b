#pragma once
// The timer's state as the running program reports it to other programs (D-Bus Status() and
// StatusChanged): one JSON object.
//
//   state            "idle", "running" or "paused"
//   entry_id         the running or paused entry, or null
//   project, client, color   of that entry's project, or null
//   elapsed_seconds  the running clock, or the paused entry's duration; 0 when idle
//   counted_from     while running, the UTC instant the clock counts from; else null
//   today_seconds    today's tracked seconds at this moment, the running clock included; null while
//                    the panel shows another week and does not hold today's figure

#include "tracking_state.h"

#include <QDate>
#include <QJsonObject>

namespace tallyfern {

QJsonObject controlStatus(const TrackingState &state, qint64 nowMs, QDate today);

// The same status with its running clock set back to the moment it started counting: two states
// that differ only by the time that has passed since give the same object.
QJsonObject controlStatusAtRest(const TrackingState &state, qint64 nowMs, QDate today);

}  // namespace tallyfern
