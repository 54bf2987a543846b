/*
 * Computes an entry's end in milliseconds, never earlier than a known start.
 */
#include "stop_instant.h"

#include <algorithm>

namespace tallyfern {

qint64 stopInstant(std::optional<qint64> startMs, qint64 trackedSeconds, qint64 nowMs)
{
    if (!startMs)
        return nowMs;
    return *startMs + std::max<qint64>(0, trackedSeconds) * 1000;
}

}  // namespace tallyfern
