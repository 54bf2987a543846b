#pragma once
// The exact data API request of each time-entry operation. Instants are given in milliseconds
// since the epoch and written as UTC text; query values are shown unencoded.

#include "data_request.h"
#include "local_day.h"
#include "records.h"

#include <QJsonObject>

namespace tallyfern::dataRequests {

DataRequest getProjects();
DataRequest getInactiveProjects();
DataRequest getClients();
DataRequest getEntriesForDate(const QString &userId, const InstantRange &day);
DataRequest getWeekHours(const QString &userId, const InstantRange &week);
DataRequest getWeekEarnings(const QString &userId, const InstantRange &week);
// The entry's id is chosen by the caller, so a start whose answer was lost can be undone by id.
DataRequest startEntry(const QString &userId, const QString &entryId, const QString &projectId,
                       const QString &description, qint64 nowMs);
DataRequest stopEntryStart(const QString &entryId);
DataRequest stopEntry(const QString &entryId, qint64 endMs, qint64 seconds);
DataRequest resumeEntry(const QString &entryId, qint64 seconds);
DataRequest resetEntryStart(const QString &entryId, qint64 nowMs);
DataRequest addManualEntry(const QString &userId, const QString &entryId, const QString &projectId,
                           const QString &description, qint64 startMs, qint64 seconds);
// Reads back an entry by id, after an insert was refused because the id is taken.
DataRequest entryById(const QString &entryId);
DataRequest deleteEntry(const QString &entryId);
DataRequest updateEntry(const QString &entryId, const QJsonObject &values);
DataRequest createProject(const QString &userId, const QString &projectId, const NewProject &project);
DataRequest projectById(const QString &projectId);
DataRequest getUserDefaultRate(const QString &userId);
DataRequest getLastStoppedEntry(const QString &userId);
DataRequest getRunningEntry(const QString &userId);

}  // namespace tallyfern::dataRequests
