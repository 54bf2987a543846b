#pragma once
// Everything the tracking controller knows; the views see it only through the derived figures.

#include "records.h"

#include <QList>
#include <array>
#include <optional>

namespace tallyfern {

struct PausedEntry {
    QString id;
    Project project;
    qint64 duration = 0;  // whole seconds, never negative
    bool operator==(const PausedEntry &) const = default;
};

struct TrackingState {
    QList<Project> projects;
    QList<Client> clients;
    std::optional<double> defaultRate;
    QList<TimeEntry> dayEntries;
    std::array<qint64, 7> weekSeconds{};
    double weekEarningsBase = 0;
    int selectedDay = 0;
    int weekOffset = 0;  // never above 0
    bool running = false;
    qint64 elapsedSeconds = 0;
    std::optional<Project> activeProject;
    std::optional<QString> activeEntryId;
    std::optional<PausedEntry> pausedEntry;
    std::optional<qint64> startReference;  // wall-clock milliseconds
    qint64 baseSeconds = 0;
    bool busy = false;
    bool loading = true;
    // The one line about the last action that did not happen (a start that failed, a write the
    // backend refused), shown until the next action; empty for none.
    QString notice;
};

}  // namespace tallyfern
