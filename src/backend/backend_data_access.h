#pragma once
// The data layer over the data API. Each operation is independent and keeps no state.
// User-scoped operations look the user up first and send nothing when there is none. The day
// and week reads, the single-row reads and the user's own writes (a manual entry, a project) log
// their failures; the writes by id leave that to the caller.

#include "clock.h"
#include "data_access.h"
#include "data_request.h"

namespace tallyfern {

class BackendClient;

class BackendDataAccess : public DataAccess {
public:
    BackendDataAccess(BackendClient &backend, Clock clock);

    QCoro::Task<DataResult<QList<Project>>> getProjects() override;
    QCoro::Task<DataResult<QList<Project>>> getInactiveProjects() override;
    QCoro::Task<DataResult<QList<Client>>> getClients() override;
    QCoro::Task<DataResult<QList<TimeEntry>>> getEntriesForDate(QDate day) override;
    QCoro::Task<DataResult<WeekSeconds>> getWeekHours(QDate weekStart, PendingEffects pending) override;
    QCoro::Task<DataResult<double>> getWeekEarnings(QDate weekStart, PendingEffects pending) override;
    QCoro::Task<DataResult<TimeEntry>> startEntry(QString entryId, QString projectId, QString description,
                                                  qint64 startMs) override;
    QCoro::Task<WriteResult> stopEntry(QString entryId, qint64 seconds) override;
    QCoro::Task<WriteResult> resumeEntry(QString entryId, qint64 seconds) override;
    QCoro::Task<WriteResult> resetEntryStart(QString entryId) override;
    QCoro::Task<WriteResult> addManualEntry(QString entryId, QString projectId, QString description, QDate day,
                                                    qint64 seconds) override;
    QCoro::Task<WriteResult> deleteEntry(QString entryId) override;
    QCoro::Task<WriteResult> updateEntry(QString entryId, QJsonObject values) override;
    QCoro::Task<DataResult<Project>> createProject(QString projectId, NewProject project) override;
    QCoro::Task<std::optional<double>> getUserDefaultRate() override;
    QCoro::Task<DataResult<std::optional<TimeEntry>>> getLastStoppedEntry() override;
    QCoro::Task<DataResult<std::optional<TimeEntry>>> getRunningEntry() override;
    QCoro::Task<std::optional<QString>> sessionUserId() override;

private:
    // The signed-in user's id as the server knows it; the failure when the look-up fails.
    QCoro::Task<DataResult<QString>> userId();
    QCoro::Task<DataResult<std::optional<TimeEntry>>> singleEntry(DataRequest request, const char *failure);
    QCoro::Task<DataResult<QList<Project>>> readProjects(DataRequest request);

    BackendClient &m_backend;
    const Clock m_clock;
};

}  // namespace tallyfern
