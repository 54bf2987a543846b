#pragma once
// The part of an entry that falls into one local day.

#include "local_day.h"
#include "records.h"

namespace tallyfern {

// The seconds an entry shows on a day. An entry wholly inside the day shows its tracked
// (stored) seconds; one that crosses the day's start or end shows the whole seconds of its
// wall-clock span inside the day, a running one counting up to now. An entry whose instants
// cannot be read keeps its stored seconds.
qint64 secondsOnDay(const TimeEntry &entry, const InstantRange &day, qint64 nowMs);

}  // namespace tallyfern
