#pragma once
// The program's reads and writes of the user's time entries, projects, clients and profile, as
// the controller sees them: BackendDataAccess sends them over the data API, and the controller's
// tests answer them from memory.
//
// Failures: the day and week reads log and fail to the caller; the single-row reads log and give
// none; the list reads give an empty list; addManualEntry and createProject fail to the caller
// (also when there is no user, since the user asked for them); the other writes report nothing.

#include "data_error.h"
#include "records.h"

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <array>
#include <optional>

namespace tallyfern {

using WeekSeconds = std::array<qint64, 7>;  // Monday first

class DataAccess {
public:
    virtual ~DataAccess() = default;

    virtual QCoro::Task<QList<Project>> getProjects() = 0;
    virtual QCoro::Task<QList<Client>> getClients() = 0;
    // Newest start first, each duration cut to the part inside the local day.
    virtual QCoro::Task<DataResult<QList<TimeEntry>>> getEntriesForDate(QDate day) = 0;
    virtual QCoro::Task<DataResult<WeekSeconds>> getWeekHours(QDate weekStart) = 0;
    virtual QCoro::Task<DataResult<double>> getWeekEarnings(QDate weekStart) = 0;
    virtual QCoro::Task<std::optional<TimeEntry>> startEntry(QString projectId, QString description) = 0;
    virtual QCoro::Task<> stopEntry(QString entryId, qint64 seconds) = 0;
    virtual QCoro::Task<> resumeEntry(QString entryId, qint64 seconds) = 0;
    virtual QCoro::Task<> resetEntryStart(QString entryId) = 0;
    // The failure, or none when the entry was written.
    virtual QCoro::Task<std::optional<DataError>> addManualEntry(QString projectId, QString description,
                                                                 QDate day, qint64 seconds) = 0;
    virtual QCoro::Task<> deleteEntry(QString entryId) = 0;
    virtual QCoro::Task<> updateEntry(QString entryId, QJsonObject values) = 0;
    virtual QCoro::Task<DataResult<Project>> createProject(NewProject project) = 0;
    virtual QCoro::Task<std::optional<double>> getUserDefaultRate() = 0;
    virtual QCoro::Task<std::optional<TimeEntry>> getLastStoppedEntry() = 0;
    virtual QCoro::Task<std::optional<TimeEntry>> getRunningEntry() = 0;
};

}  // namespace tallyfern
