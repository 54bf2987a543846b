#include "recovery.h"

#include "instant.h"

#include <algorithm>

namespace tallyfern {

const Project *findProject(const QList<Project> &projects, const std::optional<QString> &id)
{
    if (!id)
        return nullptr;
    const auto it = std::find_if(projects.cbegin(), projects.cend(), [&](const Project &p) { return p.id == *id; });
    return it == projects.cend() ? nullptr : &*it;
}

Recovery recoverRunningEntry(const TimeEntry &entry, const QList<Project> &projects, qint64 nowMs)
{
    Recovery recovery;
    // An unreadable start is taken as now: the timer then counts from the stored duration.
    const qint64 start = parseInstant(entry.start_time).value_or(nowMs);
    const qint64 stored = entry.duration_seconds;
    // A start ahead of this computer's clock is ordinary skew between a user's machines: only an
    // entry with no stored time has nothing better to count from than now.
    if (stored < 0 || (start > nowMs && stored == 0)) {
        recovery.resetStart = true;
        recovery.startReference = nowMs;
    } else if (stored > 0) {
        recovery.baseSeconds = stored;
        recovery.startReference = nowMs - stored * 1000;
    } else {
        recovery.startReference = start;
    }

    if (const Project *listed = findProject(projects, entry.project_id)) {
        recovery.project = *listed;
    } else {
        recovery.project = Project{entry.project_id.value_or(QString()),
                                   entry.project_name.value_or(QString()),
                                   entry.rate,
                                   entry.color.value_or(QString()),
                                   true,
                                   std::nullopt,
                                   entry.client_name};
    }
    return recovery;
}

std::optional<PausedEntry> seedPausedEntry(const std::optional<TimeEntry> &lastStopped, const QList<Project> &projects)
{
    if (!lastStopped)
        return std::nullopt;
    const Project *project = findProject(projects, lastStopped->project_id);
    if (!project)
        return std::nullopt;
    return PausedEntry{lastStopped->id, *project, std::max<qint64>(0, lastStopped->duration_seconds)};
}

}  // namespace tallyfern
