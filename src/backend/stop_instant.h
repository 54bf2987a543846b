#pragma once
// Where a stopped entry ends: its first start plus the tracked time, so the stored span always
// equals the tracked seconds however often the entry was paused and resumed.

#include <QtGlobal>
#include <optional>

namespace tallyfern {

// startMs is none when the entry's start could not be found; the end is then now.
qint64 stopInstant(std::optional<qint64> startMs, qint64 trackedSeconds, qint64 nowMs);

}  // namespace tallyfern
