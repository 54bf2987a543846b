#pragma once

#include <QString>
#include <optional>

namespace tallyfern {

// The status item's tooltip. `name` is the running or paused entry's project name (nullopt when it
// has none at all: "Timer" stands in; an empty name stays empty). On a square slot the image has no
// room for the clock, so the paused tooltip carries it too. While a stop waits for the backend the
// tooltip says it is not saved yet.
QString statusTooltip(bool running, bool paused, const std::optional<QString> &name, const QString &clock,
                      bool squareSlot, bool stopPending = false);

}  // namespace tallyfern
