/*
 * Computes an entry's seconds within one day, from its stored duration or its clipped span.
 */
#include "day_clipping.h"

#include "instant.h"

#include <algorithm>

namespace tallyfern {

qint64 secondsOnDay(const TimeEntry &entry, const InstantRange &day, qint64 nowMs)
{
    const std::optional<qint64> start = parseInstant(entry.start_time);
    const std::optional<qint64> end = entry.end_time ? parseInstant(*entry.end_time) : nowMs;
    if (!start || !end)
        return entry.duration_seconds;
    if (*start >= day.startMs && *end <= day.endMs)
        return entry.duration_seconds;
    // An entry from 23:30 to 00:30 gives 1799 seconds on the first day, whose endMs is
    // 23:59:59.999, and 1800 on the second.
    const qint64 spanMs = std::min(*end, day.endMs) - std::max(*start, day.startMs);
    return std::max<qint64>(0, spanMs / 1000);  // whole seconds, rounded down
}

}  // namespace tallyfern
