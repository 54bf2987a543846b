#pragma once
// A data layer that answers from memory and records what the controller asked for. Writes and
// starts can be held open for a while, so tests can press twice while the first press waits, and
// reads and writes can be made to fail with a given error.

#include "data_access.h"

#include <QHash>
#include <QJsonDocument>
#include <QStringList>
#include <QTimer>
#include <QCoro/QCoroTimer>

namespace tallyfern::test {

// An error of the given kind, as the data layer reports it.
inline DataError dataError(DataError::Kind kind, const QString &message = QStringLiteral("HTTP 503"))
{
    return DataError{{}, message, {}, {}, kind};
}

class FakeDataAccess : public DataAccess {
public:
    QStringList calls;  // "op(args)" in the order asked
    QList<Project> projects;
    QList<Project> inactiveProjects;  // what getInactiveProjects answers
    QList<Client> clients;
    std::optional<TimeEntry> running;
    std::optional<TimeEntry> lastStopped;
    std::optional<double> defaultRate;
    QList<TimeEntry> dayEntries;
    WeekSeconds weekSeconds{};
    double weekEarnings = 0;
    PendingEffects weekPending;  // what the last week read was asked to apply
    QHash<QDate, QList<TimeEntry>> entriesByDay;  // a day's own answer; else dayEntries
    std::optional<QString> userId = QStringLiteral("user-1");  // the stored session's user
    std::optional<DataError> entriesError;
    std::optional<DataError> listsError;    // getProjects and getClients fail with it
    std::optional<DataError> runningError;  // getRunningEntry fails with it
    std::optional<DataError> seedError;     // getLastStoppedEntry fails with it
    int readDelayMs = 0;  // keeps getEntriesForDate waiting
    int weekDelayMs = 0;  // keeps getWeekHours waiting
    int loadDelayMs = 0;  // keeps getRunningEntry waiting
    std::optional<DataError> startError;
    std::optional<DataError> writeError;  // addManualEntry and createProject fail with it
    std::optional<DataError> byIdError;   // the writes by id (stop, resume, reset, update, delete) fail with it
    int startDelayMs = 0;  // keeps startEntry waiting
    int stopDelayMs = 0;   // keeps stopEntry waiting
    int resumeDelayMs = 0;  // keeps resumeEntry waiting
    int nextId = 100;
    QStringList insertIds;  // the ids of addManualEntry and createProject, in the order asked

    QCoro::Task<DataResult<QList<Project>>> getProjects() override
    {
        calls << QStringLiteral("getProjects");
        if (listsError)
            co_return failure(listsError);
        QList<Project> answer = projects;  // a copy: co_return of a member would move it out
        co_return answer;
    }
    QCoro::Task<DataResult<QList<Project>>> getInactiveProjects() override
    {
        calls << QStringLiteral("getInactiveProjects");
        if (listsError)
            co_return failure(listsError);
        QList<Project> answer = inactiveProjects;
        co_return answer;
    }
    QCoro::Task<DataResult<QList<Client>>> getClients() override
    {
        calls << QStringLiteral("getClients");
        if (listsError)
            co_return failure(listsError);
        QList<Client> answer = clients;  // a copy: co_return of a member would move it out
        co_return answer;
    }
    QCoro::Task<DataResult<QList<TimeEntry>>> getEntriesForDate(QDate day) override
    {
        calls << QStringLiteral("getEntriesForDate(%1)").arg(day.toString(Qt::ISODate));
        if (readDelayMs > 0)
            co_await wait(readDelayMs);
        if (entriesError)
            co_return DataResult<QList<TimeEntry>>(*entriesError);
        co_return DataResult<QList<TimeEntry>>(entriesByDay.value(day, dayEntries));
    }
    QCoro::Task<DataResult<WeekSeconds>> getWeekHours(QDate weekStart, PendingEffects pending) override
    {
        weekPending = pending;
        calls << QStringLiteral("getWeekHours(%1)").arg(weekStart.toString(Qt::ISODate));
        if (weekDelayMs > 0)
            co_await wait(weekDelayMs);
        co_return DataResult<WeekSeconds>(weekSeconds);
    }
    QCoro::Task<DataResult<double>> getWeekEarnings(QDate weekStart, PendingEffects pending) override
    {
        weekPending = pending;
        calls << QStringLiteral("getWeekEarnings(%1)").arg(weekStart.toString(Qt::ISODate));
        co_return DataResult<double>(weekEarnings);
    }
    QCoro::Task<DataResult<TimeEntry>> startEntry(QString entryId, QString projectId, QString description,
                                                  qint64 startMs) override
    {
        Q_UNUSED(entryId);  // the fake numbers its entries, so tests can name them
        calls << QStringLiteral("startEntry(%1,%2)").arg(projectId, description);
        if (startDelayMs > 0)
            co_await wait(startDelayMs);
        if (startError)
            co_return failure(startError);
        TimeEntry entry;
        entry.id = QString::number(nextId++);
        entry.project_id = projectId;
        entry.description = description;
        entry.start_time = QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC).toString(Qt::ISODateWithMs);
        co_return entry;
    }
    QCoro::Task<WriteResult> stopEntry(QString entryId, qint64 seconds) override
    {
        calls << QStringLiteral("stopEntry(%1,%2)").arg(entryId).arg(seconds);
        if (stopDelayMs > 0)
            co_await wait(stopDelayMs);
        co_return byIdOutcome();
    }
    QCoro::Task<WriteResult> resumeEntry(QString entryId, qint64 seconds) override
    {
        calls << QStringLiteral("resumeEntry(%1,%2)").arg(entryId).arg(seconds);
        if (resumeDelayMs > 0)
            co_await wait(resumeDelayMs);
        co_return byIdOutcome();
    }
    QCoro::Task<WriteResult> resetEntryStart(QString entryId) override
    {
        calls << QStringLiteral("resetEntryStart(%1)").arg(entryId);
        co_return byIdOutcome();
    }
    QCoro::Task<WriteResult> addManualEntry(QString entryId, QString projectId, QString description, QDate day,
                                            qint64 seconds) override
    {
        insertIds << entryId;
        calls << QStringLiteral("addManualEntry(%1,%2,%3,%4)")
                     .arg(projectId, description, day.toString(Qt::ISODate))
                     .arg(seconds);
        if (writeError)
            co_return failure(writeError);
        co_return Done{};
    }
    QCoro::Task<WriteResult> deleteEntry(QString entryId) override
    {
        calls << QStringLiteral("deleteEntry(%1)").arg(entryId);
        co_return byIdOutcome();
    }
    QCoro::Task<WriteResult> updateEntry(QString entryId, QJsonObject values) override
    {
        calls << QStringLiteral("updateEntry(%1,%2)")
                     .arg(entryId, QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
        co_return byIdOutcome();
    }
    QCoro::Task<DataResult<Project>> createProject(QString projectId, NewProject project) override
    {
        insertIds << projectId;
        calls << QStringLiteral("createProject(%1)").arg(project.name);
        if (writeError)
            co_return failure(writeError);
        co_return Project{projectId, project.name, project.rate, project.color.value_or(QString()),
                          project.billable, std::nullopt, std::nullopt};
    }
    QCoro::Task<std::optional<double>> getUserDefaultRate() override
    {
        calls << QStringLiteral("getUserDefaultRate");
        std::optional<double> answer = defaultRate;  // a copy: co_return of a member would move it out
        co_return answer;
    }
    QCoro::Task<DataResult<std::optional<TimeEntry>>> getLastStoppedEntry() override
    {
        calls << QStringLiteral("getLastStoppedEntry");
        if (seedError)
            co_return failure(seedError);
        std::optional<TimeEntry> answer = lastStopped;  // a copy: co_return of a member would move it out
        co_return answer;
    }
    QCoro::Task<DataResult<std::optional<TimeEntry>>> getRunningEntry() override
    {
        calls << QStringLiteral("getRunningEntry");
        if (loadDelayMs > 0)
            co_await wait(loadDelayMs);
        if (runningError)
            co_return failure(runningError);
        std::optional<TimeEntry> answer = running;  // a copy: co_return of a member would move it out
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> sessionUserId() override
    {
        std::optional<QString> answer = userId;
        co_return answer;
    }

    static DataError failure(const std::optional<DataError> &error) { return *error; }
    WriteResult byIdOutcome() const
    {
        if (byIdError)
            return *byIdError;
        return Done{};
    }

    static QCoro::Task<> wait(int ms)
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(ms);
        co_await timer;
    }

    // The calls whose text starts with `prefix`.
    QStringList callsTo(const QString &prefix) const
    {
        QStringList matching;
        for (const QString &call : calls)
            if (call.startsWith(prefix))
                matching << call;
        return matching;
    }
};

}  // namespace tallyfern::test
