#pragma once
// The program's reads and writes of the user's time entries, projects, clients and profile over
// the data API. Each operation is independent and keeps no state. User-scoped operations look
// the user up first and send nothing when there is none.
//
// Failures: the day and week reads log and fail to the caller; the single-row reads log and give
// none; the list reads give an empty list; addManualEntry and createProject fail to the caller
// (also when there is no user, since the user asked for them); the other writes report nothing.

#include "clock.h"
#include "data_error.h"
#include "data_request.h"
#include "records.h"

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <array>
#include <optional>

namespace tallyfern {

class BackendClient;

using WeekSeconds = std::array<qint64, 7>;  // Monday first

class DataAccess {
public:
    DataAccess(BackendClient &backend, Clock clock);
    virtual ~DataAccess() = default;  // the controller's tests put a fake in its place

    virtual QCoro::Task<QList<Project>> getProjects();
    virtual QCoro::Task<QList<Client>> getClients();
    // Newest start first, each duration cut to the part inside the local day.
    virtual QCoro::Task<DataResult<QList<TimeEntry>>> getEntriesForDate(QDate day);
    virtual QCoro::Task<DataResult<WeekSeconds>> getWeekHours(QDate weekStart);
    virtual QCoro::Task<DataResult<double>> getWeekEarnings(QDate weekStart);
    virtual QCoro::Task<std::optional<TimeEntry>> startEntry(QString projectId, QString description);
    virtual QCoro::Task<> stopEntry(QString entryId, qint64 seconds);
    virtual QCoro::Task<> resumeEntry(QString entryId, qint64 seconds);
    virtual QCoro::Task<> resetEntryStart(QString entryId);
    // The failure, or none when the entry was written.
    virtual QCoro::Task<std::optional<DataError>> addManualEntry(QString projectId, QString description,
                                                                 QDate day, qint64 seconds);
    virtual QCoro::Task<> deleteEntry(QString entryId);
    virtual QCoro::Task<> updateEntry(QString entryId, QJsonObject values);
    virtual QCoro::Task<DataResult<Project>> createProject(NewProject project);
    virtual QCoro::Task<std::optional<double>> getUserDefaultRate();
    virtual QCoro::Task<std::optional<TimeEntry>> getLastStoppedEntry();
    virtual QCoro::Task<std::optional<TimeEntry>> getRunningEntry();

private:
    // The signed-in user's id; none when the look-up fails or finds nobody.
    QCoro::Task<std::optional<QString>> userId();
    QCoro::Task<std::optional<TimeEntry>> singleEntry(DataRequest request, const char *failure);

    BackendClient &m_backend;
    const Clock m_clock;
};

}  // namespace tallyfern
