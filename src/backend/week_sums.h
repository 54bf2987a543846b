#pragma once
// The sums of one week's rows, each row counted wholly on the local weekday it started.

#include "pending_write.h"

#include <QJsonArray>
#include <QTimeZone>
#include <array>

namespace tallyfern {

// Seconds per weekday, Monday first, from rows with "start_time" and "duration_seconds".
// Negative durations count as 0; rows whose start cannot be read are left out. A row named by
// `pending` (through its "id") counts with its pending duration, or not at all when deleted.
std::array<qint64, 7> weekSeconds(const QJsonArray &rows, const QTimeZone &zone, const PendingEffects &pending = {});

// Dollars, unrounded, from rows with "duration_seconds" and the embedded project's "rate".
// A row without a project or without a rate adds nothing; `pending` applies as above.
double weekEarnings(const QJsonArray &rows, const PendingEffects &pending = {});

}  // namespace tallyfern
