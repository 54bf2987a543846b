/*
 * Carries out the time tracker's reads and writes as data API requests and turns the answers into
 * entries, projects, clients and sums. A typical operation awaits userId(), builds a request with
 * dataRequests, sends it through the shared client, checks the reply with a reader and maps the
 * rows. Failures travel back as DataError values and usually end the operation at once. Writes
 * that address an existing entry by its id skip the user look-up. Between calls only the client
 * reference and the clock are kept.
 */
#include "backend_data_access.h"

#include "backend_client.h"
#include "backend_log.h"
#include "data_requests.h"
#include "day_clipping.h"
#include "instant.h"
#include "local_day.h"
#include "reply_reading.h"
#include "row_mapping.h"
#include "session_record.h"
#include "stop_instant.h"
#include "week_sums.h"

#include <QDateTime>

namespace tallyfern {

namespace {

void logFailure(const char *failure, const DataError &error)
{
    qCWarning(lcBackend).noquote() << failure << error.toLogText();
}

// A write is done when the data API answered with success; its body is not read.
WriteResult written(const DataReply &reply)
{
    if (reply.ok())
        return Done{};
    return DataError::fromReply(reply);
}

// The insert was refused because its id is taken: sent again after a lost answer, the first
// attempt's row is there.
bool idTaken(const DataError &error)
{
    // PostgreSQL's unique_violation. The code does not say which constraint was hit, so callers
    // read the row back by its id before they count the write as done.
    return error.code == QLatin1String("23505");
}

}  // namespace

// The client is held by reference and must outlive this object and its running operations.
BackendDataAccess::BackendDataAccess(BackendClient &backend, Clock clock)
    : m_backend(backend), m_clock(std::move(clock))
{
}

// Takes the id from the session record and, unlike userId(), makes no user look-up; getSession()
// may still refresh the session first. A missing or non-string id counts as no user.
QCoro::Task<std::optional<QString>> BackendDataAccess::sessionUserId()
{
    const std::optional<SessionRecord> session = co_await m_backend.getSession();
    if (!session)
        co_return std::nullopt;
    const QString id = session->user().value(u"id").toString();
    if (id.isEmpty())
        co_return std::nullopt;
    co_return id;
}

QCoro::Task<DataResult<QString>> BackendDataAccess::userId()
{
    const DataResult<QJsonObject> user = co_await m_backend.getUser();
    // A successful answer without a usable id leaves this empty and is treated below as a failure
    // of kind Refused, so callers never build a request around an empty user id.
    const QString id = user.ok() ? user.value().value(u"id").toString() : QString();
    if (!id.isEmpty())
        co_return id;
    // The look-up's kind decides what the caller does; its text stays out of the panel and log.
    const DataError::Kind kind = user.ok() ? DataError::Kind::Refused : user.error().kind;
    if (kind == DataError::Kind::SignedOut)
        co_return DataError{{}, QStringLiteral("not signed in"), {}, {}, kind};
    co_return DataError{{}, QStringLiteral("the user could not be looked up"), {}, {}, kind};
}

QCoro::Task<DataResult<QList<Project>>> BackendDataAccess::getProjects()
{
    co_return co_await readProjects(dataRequests::getProjects());
}

QCoro::Task<DataResult<QList<Project>>> BackendDataAccess::getInactiveProjects()
{
    co_return co_await readProjects(dataRequests::getInactiveProjects());
}

// The request is taken by value so that it lives in the coroutine's frame while the reply is
// awaited. Failures go back unlogged.
QCoro::Task<DataResult<QList<Project>>> BackendDataAccess::readProjects(DataRequest request)
{
    const DataResult<QJsonArray> rows = readRows(co_await m_backend.send(request));
    if (!rows.ok())
        co_return rows.error();
    QList<Project> projects;
    // An element that is not a JSON object reaches the mapper as an empty object; it is not
    // skipped.
    for (const QJsonValue &row : rows.value())
        projects.append(mapProject(row.toObject()));
    co_return projects;
}

QCoro::Task<DataResult<QList<Client>>> BackendDataAccess::getClients()
{
    const DataResult<QJsonArray> rows = readRows(co_await m_backend.send(dataRequests::getClients()));
    if (!rows.ok())
        co_return rows.error();
    QList<Client> clients;
    for (const QJsonValue &row : rows.value())
        clients.append(mapClient(row.toObject()));
    co_return clients;
}

QCoro::Task<DataResult<QList<TimeEntry>>> BackendDataAccess::getEntriesForDate(QDate day)
{
    const DataResult<QString> user = co_await userId();
    if (!user.ok())
        co_return user.error();
    // The same range selects the rows and later limits each entry's seconds, so the query and the
    // clipping agree on where the day begins and ends in the clock's zone.
    const InstantRange range = dayRange(day, m_clock.zone);
    const DataResult<QJsonArray> rows =
        readRows(co_await m_backend.send(dataRequests::getEntriesForDate(user.value(), range)));
    if (!rows.ok()) {
        logFailure("getEntriesForDate error:", rows.error());
        co_return rows.error();
    }
    // One "now" for the whole list, so running entries agree with each other.
    const qint64 now = m_clock.nowMs();
    QList<TimeEntry> entries;
    for (const QJsonValue &row : rows.value()) {
        TimeEntry entry = mapTimeEntry(row.toObject());
        // Overwrites the mapped duration with the seconds that fall to this day, so the result
        // must not be written back as the entry's full duration.
        entry.duration_seconds = secondsOnDay(entry, range, now);
        entries.append(entry);
    }
    co_return entries;
}

QCoro::Task<DataResult<WeekSeconds>> BackendDataAccess::getWeekHours(QDate weekStart, PendingEffects pending)
{
    const DataResult<QString> user = co_await userId();
    if (!user.ok())
        co_return user.error();
    const DataResult<QJsonArray> rows = readRows(co_await m_backend.send(
        dataRequests::getWeekHours(user.value(), weekRange(weekStart, m_clock.zone))));
    if (!rows.ok()) {
        logFailure("getWeekHours error:", rows.error());
        co_return rows.error();
    }
    // The pending effects are applied only to rows that were read: a failed read returns its error
    // above, never a sum made of pending effects alone.
    co_return weekSeconds(rows.value(), m_clock.zone, pending);
}

QCoro::Task<DataResult<double>> BackendDataAccess::getWeekEarnings(QDate weekStart, PendingEffects pending)
{
    const DataResult<QString> user = co_await userId();
    if (!user.ok())
        co_return user.error();
    const DataResult<QJsonArray> rows = readRows(co_await m_backend.send(
        dataRequests::getWeekEarnings(user.value(), weekRange(weekStart, m_clock.zone))));
    if (!rows.ok()) {
        logFailure("getWeekEarnings error:", rows.error());
        co_return rows.error();
    }
    co_return weekEarnings(rows.value(), pending);
}

// The id and the start come from the caller, so a repeated call sends the same values again. The
// returned entry is mapped from the row in the reply, not from the arguments.
QCoro::Task<DataResult<TimeEntry>> BackendDataAccess::startEntry(QString entryId, QString projectId, QString description,
                                                                 qint64 startMs)
{
    const DataResult<QString> user = co_await userId();
    if (!user.ok())
        co_return user.error();
    const DataResult<QJsonObject> row = readObject(co_await m_backend.send(
        dataRequests::startEntry(user.value(), entryId, projectId, description, startMs)));
    if (!row.ok()) {
        logFailure("startEntry error:", row.error());
        co_return row.error();
    }
    co_return mapTimeEntry(row.value());
}

// Takes two requests: one reads the stored start, the other writes the end and the duration
// together. A passing failure of the first stops here with nothing written, so the caller can
// repeat the whole operation.
QCoro::Task<WriteResult> BackendDataAccess::stopEntry(QString entryId, qint64 seconds)
{
    const DataReply startReply = co_await m_backend.send(dataRequests::stopEntryStart(entryId));
    const DataResult<std::optional<QJsonObject>> row = readAtMostOneRow(startReply);
    // Without the start the end cannot be placed where it belongs: try again later rather than
    // store an end that disagrees with the duration.
    if (!row.ok() && row.error().retryable())
        co_return row.error();
    // Stays empty when the read found no row or failed in a way that a retry would not cure. The
    // write is still sent then, with the end worked out from the seconds and the current time.
    std::optional<qint64> start;
    if (row.ok() && row.value())
        start = parseInstant(row.value()->value(u"start_time").toString());
    const qint64 end = stopInstant(start, seconds, m_clock.nowMs());
    co_return written(co_await m_backend.send(dataRequests::stopEntry(entryId, end, seconds)));
}

QCoro::Task<WriteResult> BackendDataAccess::resumeEntry(QString entryId, qint64 seconds)
{
    co_return written(co_await m_backend.send(dataRequests::resumeEntry(entryId, seconds)));
}

QCoro::Task<WriteResult> BackendDataAccess::resetEntryStart(QString entryId)
{
    // The new start is the time at which this call runs. A caller that repeats it after a delay
    // sets a later start than the first attempt would have.
    co_return written(co_await m_backend.send(dataRequests::resetEntryStart(entryId, m_clock.nowMs())));
}

QCoro::Task<WriteResult> BackendDataAccess::addManualEntry(QString entryId, QString projectId, QString description,
                                                           QDate day, qint64 seconds)
{
    const DataResult<QString> user = co_await userId();
    if (!user.ok())
        co_return user.error();
    // A manual entry has a day and a length but no time, so it starts at 09:00 in the clock's
    // zone. In a zone at UTC+2 that is 07:00 UTC, and 7200 seconds then cover 09:00 to 11:00 local
    // time.
    const qint64 start = QDateTime(day, QTime(9, 0), m_clock.zone).toMSecsSinceEpoch();
    WriteResult result = written(co_await m_backend.send(
        dataRequests::addManualEntry(user.value(), entryId, projectId, description, start, seconds)));
    // Three outcomes: a failed read replaces the refusal with its own error, a row that is found
    // turns it into success, and no row leaves the refusal. The row is not compared with the
    // arguments, so each new entry needs a fresh id.
    if (!result.ok() && idTaken(result.error())) {
        // Only a row this user can read is the earlier attempt: another one keeps the refusal.
        const DataResult<std::optional<QJsonObject>> row =
            readAtMostOneRow(co_await m_backend.send(dataRequests::entryById(entryId)));
        if (!row.ok())
            result = row.error();
        else if (row.value())
            result = Done{};
    }
    // Logged only after the check above, so a repeat that proves to be already stored leaves no
    // error in the log.
    if (!result.ok())
        logFailure("addManualEntry error:", result.error());
    co_return result;
}

QCoro::Task<WriteResult> BackendDataAccess::deleteEntry(QString entryId)
{
    co_return written(co_await m_backend.send(dataRequests::deleteEntry(entryId)));
}

QCoro::Task<WriteResult> BackendDataAccess::updateEntry(QString entryId, QJsonObject values)
{
    co_return written(co_await m_backend.send(dataRequests::updateEntry(entryId, values)));
}

QCoro::Task<DataResult<Project>> BackendDataAccess::createProject(QString projectId, NewProject project)
{
    const DataResult<QString> user = co_await userId();
    if (!user.ok())
        co_return user.error();
    // Not const, because the recovery below may replace the refusal with the earlier attempt's
    // row.
    DataResult<QJsonObject> row =
        readObject(co_await m_backend.send(dataRequests::createProject(user.value(), projectId, project)));
    // Works as in addManualEntry, but keeps the row itself: the caller gets the project as it is
    // stored, not one rebuilt from the arguments.
    if (!row.ok() && idTaken(row.error())) {
        const DataResult<std::optional<QJsonObject>> earlier =
            readAtMostOneRow(co_await m_backend.send(dataRequests::projectById(projectId)));
        if (!earlier.ok())
            row = earlier.error();
        else if (earlier.value())
            row = *earlier.value();
    }
    if (!row.ok()) {
        logFailure("createProject error:", row.error());
        co_return row.error();
    }
    co_return mapProject(row.value());
}

// A failed look-up, a failed read and a missing row all give nullopt, so the caller cannot tell
// them apart; of these only the failed read is logged here.
QCoro::Task<std::optional<double>> BackendDataAccess::getUserDefaultRate()
{
    const DataResult<QString> user = co_await userId();
    if (!user.ok())
        co_return std::nullopt;
    const DataResult<std::optional<QJsonObject>> row =
        readAtMostOneRow(co_await m_backend.send(dataRequests::getUserDefaultRate(user.value())));
    if (!row.ok()) {
        logFailure("getUserDefaultRate error:", row.error());
        co_return std::nullopt;
    }
    if (!row.value())
        co_return std::nullopt;
    co_return numberFrom(row.value()->value(u"default_rate"));
}

// Separates "failed" from "nothing there": an error fills the outer result, while no matching row
// is a success holding an empty optional. The failure text is kept as a bare pointer across the
// await, so pass a string literal.
QCoro::Task<DataResult<std::optional<TimeEntry>>> BackendDataAccess::singleEntry(DataRequest request,
                                                                                const char *failure)
{
    const DataResult<std::optional<QJsonObject>> row =
        readAtMostOneRow(co_await m_backend.send(std::move(request)));
    if (!row.ok()) {
        logFailure(failure, row.error());
        co_return row.error();
    }
    // The optional is spelled out so that the result holds a value, an empty one, rather than an
    // error.
    if (!row.value())
        co_return std::optional<TimeEntry>();
    co_return std::optional<TimeEntry>(mapTimeEntry(*row.value()));
}

QCoro::Task<DataResult<std::optional<TimeEntry>>> BackendDataAccess::getLastStoppedEntry()
{
    const DataResult<QString> user = co_await userId();
    if (!user.ok())
        co_return user.error();
    co_return co_await singleEntry(dataRequests::getLastStoppedEntry(user.value()), "getLastStoppedEntry error:");
}

QCoro::Task<DataResult<std::optional<TimeEntry>>> BackendDataAccess::getRunningEntry()
{
    // A failed user look-up returns before singleEntry() runs and so is not logged under this
    // operation's name.
    const DataResult<QString> user = co_await userId();
    if (!user.ok())
        co_return user.error();
    co_return co_await singleEntry(dataRequests::getRunningEntry(user.value()), "getRunningEntry error:");
}

}  // namespace tallyfern
