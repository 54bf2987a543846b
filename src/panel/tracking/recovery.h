#pragma once
// How a running entry found at start-up is taken up again, and which stopped entry is offered for
// resumption.

#include "tracking_state.h"

namespace tallyfern {

// The listed project with that id, or nullptr.
const Project *findProject(const QList<Project> &projects, const std::optional<QString> &id);

struct Recovery {
    bool resetStart = false;  // the stored start or duration cannot be trusted: start over from now
    qint64 startReference = 0;
    qint64 baseSeconds = 0;
    Project project;
};

// A negative stored duration, or a start in the future with none stored, starts over from now with
// 0 s; a positive stored duration continues from it (also when the start lies ahead of this clock);
// otherwise the timer counts from the stored start. A project
// that is no longer listed is rebuilt from the entry, so the entry still runs under its own name.
Recovery recoverRunningEntry(const TimeEntry &entry, const QList<Project> &projects, qint64 nowMs);

// The last stopped entry, offered when its project is still listed.
std::optional<PausedEntry> seedPausedEntry(const std::optional<TimeEntry> &lastStopped,
                                           const QList<Project> &projects);

}  // namespace tallyfern
