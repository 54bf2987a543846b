#pragma once
// GNOME's idle monitor: org.gnome.Mutter.IdleMonitor on the session bus.

#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

namespace tallyfern {

// Milliseconds since the last input as Mutter counts them; nullopt when no such service answers
// within the limit.
QCoro::Task<std::optional<quint64>> mutterIdleMilliseconds(std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace tallyfern
