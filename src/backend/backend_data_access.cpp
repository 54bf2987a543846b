#include "backend_data_access.h"

#include "backend_client.h"
#include "backend_log.h"
#include "data_requests.h"
#include "day_clipping.h"
#include "instant.h"
#include "local_day.h"
#include "reply_reading.h"
#include "row_mapping.h"
#include "stop_instant.h"
#include "week_sums.h"

#include <QDateTime>

namespace tallyfern {

namespace {

void logFailure(const char *failure, const DataError &error)
{
    qCWarning(lcBackend).noquote() << failure << error.toLogText();
}

// A write the user asked for that found no signed-in user: the look-up fails the same way when
// the server cannot be reached.
DataError noUser()
{
    return {{}, QStringLiteral("the server could not be reached, or the sign-in has ended"), {}, {}};
}

}  // namespace

BackendDataAccess::BackendDataAccess(BackendClient &backend, Clock clock)
    : m_backend(backend), m_clock(std::move(clock))
{
}

QCoro::Task<std::optional<QString>> BackendDataAccess::userId()
{
    const std::optional<QJsonObject> user = co_await m_backend.getUser();
    if (!user)
        co_return std::nullopt;
    const QString id = user->value(u"id").toString();
    if (id.isEmpty())
        co_return std::nullopt;
    co_return id;
}

QCoro::Task<QList<Project>> BackendDataAccess::getProjects()
{
    const DataResult<QJsonArray> rows = readRows(co_await m_backend.send(dataRequests::getProjects()));
    QList<Project> projects;
    if (rows.ok()) {
        for (const QJsonValue &row : rows.value())
            projects.append(mapProject(row.toObject()));
    }
    co_return projects;
}

QCoro::Task<QList<Client>> BackendDataAccess::getClients()
{
    const DataResult<QJsonArray> rows = readRows(co_await m_backend.send(dataRequests::getClients()));
    QList<Client> clients;
    if (rows.ok()) {
        for (const QJsonValue &row : rows.value())
            clients.append(mapClient(row.toObject()));
    }
    co_return clients;
}

QCoro::Task<DataResult<QList<TimeEntry>>> BackendDataAccess::getEntriesForDate(QDate day)
{
    const std::optional<QString> user = co_await userId();
    if (!user)
        co_return QList<TimeEntry>();
    const InstantRange range = dayRange(day, m_clock.zone);
    const DataResult<QJsonArray> rows =
        readRows(co_await m_backend.send(dataRequests::getEntriesForDate(*user, range)));
    if (!rows.ok()) {
        logFailure("getEntriesForDate error:", rows.error());
        co_return rows.error();
    }
    // One "now" for the whole list, so running entries agree with each other.
    const qint64 now = m_clock.nowMs();
    QList<TimeEntry> entries;
    for (const QJsonValue &row : rows.value()) {
        TimeEntry entry = mapTimeEntry(row.toObject());
        entry.duration_seconds = secondsOnDay(entry, range, now);
        entries.append(entry);
    }
    co_return entries;
}

QCoro::Task<DataResult<WeekSeconds>> BackendDataAccess::getWeekHours(QDate weekStart)
{
    const std::optional<QString> user = co_await userId();
    if (!user)
        co_return WeekSeconds{};
    const DataResult<QJsonArray> rows = readRows(co_await m_backend.send(
        dataRequests::getWeekHours(*user, weekRange(weekStart, m_clock.zone))));
    if (!rows.ok()) {
        logFailure("getWeekHours error:", rows.error());
        co_return rows.error();
    }
    co_return weekSeconds(rows.value(), m_clock.zone);
}

QCoro::Task<DataResult<double>> BackendDataAccess::getWeekEarnings(QDate weekStart)
{
    const std::optional<QString> user = co_await userId();
    if (!user)
        co_return 0.0;
    const DataResult<QJsonArray> rows = readRows(co_await m_backend.send(
        dataRequests::getWeekEarnings(*user, weekRange(weekStart, m_clock.zone))));
    if (!rows.ok()) {
        logFailure("getWeekEarnings error:", rows.error());
        co_return rows.error();
    }
    co_return weekEarnings(rows.value());
}

QCoro::Task<std::optional<TimeEntry>> BackendDataAccess::startEntry(QString projectId, QString description)
{
    const std::optional<QString> user = co_await userId();
    if (!user)
        co_return std::nullopt;
    const DataResult<QJsonObject> row = readObject(co_await m_backend.send(
        dataRequests::startEntry(*user, projectId, description, m_clock.nowMs())));
    if (!row.ok())
        co_return std::nullopt;
    co_return mapTimeEntry(row.value());
}

QCoro::Task<> BackendDataAccess::stopEntry(QString entryId, qint64 seconds)
{
    const DataResult<std::optional<QJsonObject>> row =
        readAtMostOneRow(co_await m_backend.send(dataRequests::stopEntryStart(entryId)));
    std::optional<qint64> start;
    if (row.ok() && row.value())
        start = parseInstant(row.value()->value(u"start_time").toString());
    const qint64 end = stopInstant(start, seconds, m_clock.nowMs());
    co_await m_backend.send(dataRequests::stopEntry(entryId, end, seconds));
}

QCoro::Task<> BackendDataAccess::resumeEntry(QString entryId, qint64 seconds)
{
    co_await m_backend.send(dataRequests::resumeEntry(entryId, seconds));
}

QCoro::Task<> BackendDataAccess::resetEntryStart(QString entryId)
{
    co_await m_backend.send(dataRequests::resetEntryStart(entryId, m_clock.nowMs()));
}

QCoro::Task<std::optional<DataError>> BackendDataAccess::addManualEntry(QString projectId, QString description,
                                                                 QDate day, qint64 seconds)
{
    const std::optional<QString> user = co_await userId();
    if (!user)
        co_return noUser();
    const qint64 start = QDateTime(day, QTime(9, 0), m_clock.zone).toMSecsSinceEpoch();
    const DataReply reply =
        co_await m_backend.send(dataRequests::addManualEntry(*user, projectId, description, start, seconds));
    if (reply.ok())
        co_return std::nullopt;
    const DataError error = DataError::fromReply(reply);
    logFailure("addManualEntry error:", error);
    co_return error;
}

QCoro::Task<> BackendDataAccess::deleteEntry(QString entryId)
{
    co_await m_backend.send(dataRequests::deleteEntry(entryId));
}

QCoro::Task<> BackendDataAccess::updateEntry(QString entryId, QJsonObject values)
{
    co_await m_backend.send(dataRequests::updateEntry(entryId, values));
}

QCoro::Task<DataResult<Project>> BackendDataAccess::createProject(NewProject project)
{
    const std::optional<QString> user = co_await userId();
    if (!user)
        co_return noUser();
    const DataResult<QJsonObject> row =
        readObject(co_await m_backend.send(dataRequests::createProject(*user, project)));
    if (!row.ok()) {
        logFailure("createProject error:", row.error());
        co_return row.error();
    }
    co_return mapProject(row.value());
}

QCoro::Task<std::optional<double>> BackendDataAccess::getUserDefaultRate()
{
    const std::optional<QString> user = co_await userId();
    if (!user)
        co_return std::nullopt;
    const DataResult<std::optional<QJsonObject>> row =
        readAtMostOneRow(co_await m_backend.send(dataRequests::getUserDefaultRate(*user)));
    if (!row.ok()) {
        logFailure("getUserDefaultRate error:", row.error());
        co_return std::nullopt;
    }
    if (!row.value())
        co_return std::nullopt;
    co_return numberFrom(row.value()->value(u"default_rate"));
}

QCoro::Task<std::optional<TimeEntry>> BackendDataAccess::singleEntry(DataRequest request, const char *failure)
{
    const DataResult<std::optional<QJsonObject>> row =
        readAtMostOneRow(co_await m_backend.send(std::move(request)));
    if (!row.ok()) {
        logFailure(failure, row.error());
        co_return std::nullopt;
    }
    if (!row.value())
        co_return std::nullopt;
    co_return mapTimeEntry(*row.value());
}

QCoro::Task<std::optional<TimeEntry>> BackendDataAccess::getLastStoppedEntry()
{
    const std::optional<QString> user = co_await userId();
    if (!user)
        co_return std::nullopt;
    co_return co_await singleEntry(dataRequests::getLastStoppedEntry(*user), "getLastStoppedEntry error:");
}

QCoro::Task<std::optional<TimeEntry>> BackendDataAccess::getRunningEntry()
{
    const std::optional<QString> user = co_await userId();
    if (!user)
        co_return std::nullopt;
    co_return co_await singleEntry(dataRequests::getRunningEntry(*user), "getRunningEntry error:");
}

}  // namespace tallyfern
