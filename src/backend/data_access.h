#pragma once
// The program's reads and writes of the user's time entries, projects, clients and profile, as
// the controller sees them: BackendDataAccess sends them over the data API, and the controller's
// tests answer them from memory.
//
// Every operation reports its outcome in one convention (DataResult, DataError's kinds). The
// reads log their failures; the writes leave logging and keeping to the caller, who knows whether
// the write is kept for later. The writes by id (stop, resume, reset start, update, delete) are
// idempotent: sending one again after a lost answer does no harm.

#include "data_error.h"
#include "pending_write.h"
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

    virtual QCoro::Task<DataResult<QList<Project>>> getProjects() = 0;
    // The projects set aside (any status but active), which getProjects leaves out.
    virtual QCoro::Task<DataResult<QList<Project>>> getInactiveProjects() = 0;
    virtual QCoro::Task<DataResult<QList<Client>>> getClients() = 0;
    // Newest start first, each duration cut to the part inside the local day.
    virtual QCoro::Task<DataResult<QList<TimeEntry>>> getEntriesForDate(QDate day) = 0;
    // The week's sums as they stand once `pending` is delivered.
    virtual QCoro::Task<DataResult<WeekSeconds>> getWeekHours(QDate weekStart, PendingEffects pending) = 0;
    virtual QCoro::Task<DataResult<double>> getWeekEarnings(QDate weekStart, PendingEffects pending) = 0;
    // A new running entry with the caller's id (a fresh UUID), started at `startMs`.
    virtual QCoro::Task<DataResult<TimeEntry>> startEntry(QString entryId, QString projectId, QString description,
                                                          qint64 startMs) = 0;
    virtual QCoro::Task<WriteResult> stopEntry(QString entryId, qint64 seconds) = 0;
    virtual QCoro::Task<WriteResult> resumeEntry(QString entryId, qint64 seconds) = 0;
    virtual QCoro::Task<WriteResult> resetEntryStart(QString entryId) = 0;
    // The inserts below carry the caller's id (a fresh UUID per submission, the same one when it
    // is sent again): a row that already holds it is the earlier attempt's, and counts as done.
    virtual QCoro::Task<WriteResult> addManualEntry(QString entryId, QString projectId, QString description,
                                                    QDate day, qint64 seconds) = 0;
    virtual QCoro::Task<WriteResult> deleteEntry(QString entryId) = 0;
    virtual QCoro::Task<WriteResult> updateEntry(QString entryId, QJsonObject values) = 0;
    virtual QCoro::Task<DataResult<Project>> createProject(QString projectId, NewProject project) = 0;
    virtual QCoro::Task<std::optional<double>> getUserDefaultRate() = 0;
    // None (in the value) when there is no such entry.
    virtual QCoro::Task<DataResult<std::optional<TimeEntry>>> getLastStoppedEntry() = 0;
    virtual QCoro::Task<DataResult<std::optional<TimeEntry>>> getRunningEntry() = 0;
    // The signed-in user's id as the stored session names it, without asking the server; none
    // when there is no session.
    virtual QCoro::Task<std::optional<QString>> sessionUserId() = 0;
};

}  // namespace tallyfern
