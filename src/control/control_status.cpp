/*
 * Builds the JSON status from a tracking state and a time and date passed in by the caller. One
 * choice runs through it: a running entry comes first, then a paused one, then idle, and the
 * entry, project and elapsed time follow it. controlStatusAtRest reuses the same path with the
 * start instant as the time.
 */
#include "control_status.h"

#include "calendar.h"
#include "instant.h"

#include <algorithm>

namespace tallyfern {

namespace {

QJsonValue textOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue();
}

}  // namespace

QJsonObject controlStatus(const TrackingState &state, qint64 nowMs, QDate today)
{
    // All four are needed because the lines below dereference them unchecked. A state flagged
    // running that lacks one is reported as paused or idle instead.
    const bool running = state.running && state.activeEntryId && state.activeProject && state.startReference;
    const std::optional<Project> project = running ? state.activeProject
                                                   : state.pausedEntry ? std::optional(state.pausedEntry->project)
                                                                       : std::nullopt;
    qint64 elapsed = 0;
    // Whole seconds, rounded down; a start later than nowMs gives 0, not a negative clock.
    if (running)
        elapsed = std::max<qint64>(0, (nowMs - *state.startReference) / 1000);
    else if (state.pausedEntry)
        elapsed = std::max<qint64>(0, state.pausedEntry->duration);

    // The stored week figures hold the running entry's stored seconds; the rest of its clock is live.
    QJsonValue todaySeconds;
    if (state.weekOffset == 0) {
        // With 100 seconds elapsed and 60 already stored, only 40 are added, so the stored part is
        // not counted twice.
        const qint64 live = running ? std::max<qint64>(0, elapsed - state.baseSeconds) : 0;
        todaySeconds = double(state.weekSeconds[weekdayIndex(today)] + live);
    }

    QJsonObject status;
    status.insert(QStringLiteral("state"), running ? QStringLiteral("running")
                                           : state.pausedEntry ? QStringLiteral("paused")
                                                               : QStringLiteral("idle"));
    status.insert(QStringLiteral("entry_id"), running ? QJsonValue(*state.activeEntryId)
                                              : state.pausedEntry ? QJsonValue(state.pausedEntry->id)
                                                                  : QJsonValue());
    status.insert(QStringLiteral("project"), project ? QJsonValue(project->name) : QJsonValue());
    status.insert(QStringLiteral("client"), project ? textOrNull(project->client_name) : QJsonValue());
    status.insert(QStringLiteral("color"), project && !project->color.isEmpty() ? QJsonValue(project->color)
                                                                                 : QJsonValue());
    status.insert(QStringLiteral("elapsed_seconds"), double(elapsed));
    status.insert(QStringLiteral("counted_from"),
                  running ? QJsonValue(formatInstant(*state.startReference)) : QJsonValue());
    status.insert(QStringLiteral("today_seconds"), todaySeconds);
    return status;
}

QJsonObject controlStatusAtRest(const TrackingState &state, qint64 nowMs, QDate today)
{
    const bool running = state.running && state.startReference;
    // At the start instant both elapsed and the live part are 0, so today_seconds is the stored
    // figure alone. When nothing runs, controlStatus never uses nowMs.
    return controlStatus(state, running ? *state.startReference : nowMs, today);
}

}  // namespace tallyfern
