/*
 * Builds requests in PostgREST's query syntax and sends nothing itself. The public functions fill
 * a DataRequest from shared pieces: select lists, filters made with param, and byId for changes to
 * a single entry. Column lists shared between requests keep their rows in the same shape for
 * whoever parses them. Inserts that need the stored row back combine a select list with
 * kReturnRow; reads do without it and are answered with an array, even when they can match one row
 * at most.
 */
#include "data_requests.h"

#include "instant.h"

#include <QJsonDocument>
#include <algorithm>

namespace tallyfern::dataRequests {

namespace {

const QString kTimeEntries = QStringLiteral("time_entries");

// Lets the select lists be written readably: "clients(id, name)" goes out as "clients(id,name)".
// It removes every space, so a column name holding one cannot be listed this way.
QString withoutBlanks(QString list)
{
    list.remove(QLatin1Char(' '));
    return list;
}

const QString kEntrySelect = withoutBlanks(QStringLiteral("*, projects(name, rate, color, clients(name))"));
const QString kProjectSelect =
    withoutBlanks(QStringLiteral("id, name, rate, color, billable, client_id, clients(id, name)"));

// The value is kept unencoded, so escaping it for the URL is left to the sender. The key is read
// as Latin-1.
std::pair<QString, QString> param(const char *key, const QString &value)
{
    return {QLatin1String(key), value};
}

std::pair<QString, QString> select(const QString &list)
{
    return param("select", list);
}

// Asks for the written row back as one JSON object.
const QList<std::pair<QByteArray, QByteArray>> kReturnRow = {
    {"Prefer", "return=representation"},
    {"Accept", "application/vnd.pgrst.object+json"},
};

// Numbers that are not finite are written as null by the JSON writer itself.
QByteArray body(const QJsonObject &members)
{
    return QJsonDocument(members).toJson(QJsonDocument::Compact);
}

// An absent value leaves the member out, so the database fills the column by its own rule; a null
// would be stored as null. An optional that holds an empty text counts as present and is sent.
void insertPresent(QJsonObject &members, const char *key, const std::optional<QString> &value)
{
    if (value)
        members.insert(QLatin1String(key), *value);
}

void insertPresent(QJsonObject &members, const char *key, std::optional<double> value)
{
    if (value)
        members.insert(QLatin1String(key), *value);
}

// The id filter is what confines the change to one row: PostgREST applies a PATCH or DELETE to
// every row that the filters match. Without members the body stays empty rather than becoming
// "{}".
DataRequest byId(const QByteArray &method, const QString &entryId, const QJsonObject &members = {})
{
    return {method, kTimeEntries, {param("id", QStringLiteral("eq.") + entryId)}, {},
            members.isEmpty() ? QByteArray() : body(members)};
}

// Both start_time conditions must hold, so an entry belongs to the week it started in. One begun a
// minute before the week is left out even if it runs on into it. The upper bound is "lte" because
// endMs is the last millisecond inside the range.
DataRequest weekRows(const QString &selectList, const QString &userId, const InstantRange &week)
{
    return {"GET",
            kTimeEntries,
            {select(selectList), param("user_id", QStringLiteral("eq.") + userId),
             param("start_time", QStringLiteral("gte.") + formatInstant(week.startMs)),
             param("start_time", QStringLiteral("lte.") + formatInstant(week.endMs))},
            {},
            {}};
}

// Keeps a negative count, as a clock set back can produce, from being stored: -5 becomes 0.
qint64 notNegative(qint64 seconds)
{
    return std::max<qint64>(0, seconds);
}

}  // namespace

DataRequest getProjects()
{
    return {"GET",
            QStringLiteral("projects"),
            {select(kProjectSelect), param("status", QStringLiteral("eq.active")),
             param("order", QStringLiteral("created_at.desc"))},
            {},
            {}};
}

// The complement of getProjects, with the same columns and order. In SQL a null status would match
// neither filter.
DataRequest getInactiveProjects()
{
    return {"GET",
            QStringLiteral("projects"),
            {select(kProjectSelect), param("status", QStringLiteral("not.eq.active")),
             param("order", QStringLiteral("created_at.desc"))},
            {},
            {}};
}

DataRequest getClients()
{
    return {"GET",
            QStringLiteral("clients"),
            {select(QStringLiteral("id,name")), param("status", QStringLiteral("eq.active")),
             param("order", QStringLiteral("name.asc"))},
            {},
            {}};
}

DataRequest getEntriesForDate(const QString &userId, const InstantRange &day)
{
    // Entries that started by the day's end and ended at or after its start, or still run.
    const QString overlapping =
        QStringLiteral("(end_time.gte.%1,end_time.is.null)").arg(formatInstant(day.startMs));
    // The "or" pair is joined to the other filters by "and". An entry from 23:30 to 00:30 is
    // therefore returned for both days; secondsOnDay gives the share of each.
    return {"GET",
            kTimeEntries,
            {select(kEntrySelect), param("user_id", QStringLiteral("eq.") + userId),
             param("start_time", QStringLiteral("lte.") + formatInstant(day.endMs)), param("or", overlapping),
             param("order", QStringLiteral("start_time.desc"))},
            {},
            {}};
}

DataRequest getWeekHours(const QString &userId, const InstantRange &week)
{
    return weekRows(QStringLiteral("id,start_time,duration_seconds"), userId, week);
}

// Reads the rate through the embedded project, so the answer carries both factors of the earnings
// and nothing is multiplied here.
DataRequest getWeekEarnings(const QString &userId, const InstantRange &week)
{
    return weekRows(QStringLiteral("id,duration_seconds,projects(rate)"), userId, week);
}

DataRequest startEntry(const QString &userId, const QString &entryId, const QString &projectId,
                       const QString &description, qint64 nowMs)
{
    // No end_time is sent: an entry without one counts as running, which is what getRunningEntry
    // looks for.
    const QJsonObject members{{QStringLiteral("id"), entryId},
                              {QStringLiteral("user_id"), userId},
                              {QStringLiteral("project_id"), projectId},
                              {QStringLiteral("description"), description},
                              {QStringLiteral("start_time"), formatInstant(nowMs)},
                              {QStringLiteral("billable"), true}};
    return {"POST", kTimeEntries, {select(kEntrySelect)}, kReturnRow, body(members)};
}

DataRequest stopEntryStart(const QString &entryId)
{
    return {"GET", kTimeEntries, {select(QStringLiteral("start_time")), param("id", QStringLiteral("eq.") + entryId)},
            {}, {}};
}

// The seconds are stored as given, not derived from the end, so they may differ from the
// wall-clock span. Both values are absolute, so sending the same request twice leaves the same
// row.
DataRequest stopEntry(const QString &entryId, qint64 endMs, qint64 seconds)
{
    return byId("PATCH", entryId,
                {{QStringLiteral("end_time"), formatInstant(endMs)}, {QStringLiteral("duration_seconds"), notNegative(seconds)}});
}

DataRequest resumeEntry(const QString &entryId, qint64 seconds)
{
    // The end must be an explicit null: a PATCH leaves columns it does not name unchanged, and the
    // entry would stay stopped.
    return byId("PATCH", entryId,
                {{QStringLiteral("end_time"), QJsonValue::Null}, {QStringLiteral("duration_seconds"), notNegative(seconds)}});
}

// Moves the start and clears the tracked seconds together, so time from before the reset is not
// counted. end_time is not touched.
DataRequest resetEntryStart(const QString &entryId, qint64 nowMs)
{
    return byId("PATCH", entryId, {{QStringLiteral("start_time"), formatInstant(nowMs)}, {QStringLiteral("duration_seconds"), 0}});
}

DataRequest addManualEntry(const QString &userId, const QString &entryId, const QString &projectId,
                           const QString &description, qint64 startMs, qint64 seconds)
{
    // The end follows from the start and the length: 5400 seconds add 5,400,000 ms, so an entry
    // from 09:00 ends at 10:30. Unlike startEntry, this insert does not ask for the row back.
    const QJsonObject members{{QStringLiteral("id"), entryId},
                              {QStringLiteral("user_id"), userId},
                              {QStringLiteral("project_id"), projectId},
                              {QStringLiteral("description"), description},
                              {QStringLiteral("start_time"), formatInstant(startMs)},
                              {QStringLiteral("end_time"), formatInstant(startMs + seconds * 1000)},
                              {QStringLiteral("duration_seconds"), seconds},
                              {QStringLiteral("billable"), true}};
    return {"POST", kTimeEntries, {}, {}, body(members)};
}

// Only the id is selected, as the question is whether the row is there: an empty array means that
// it is not.
DataRequest entryById(const QString &entryId)
{
    return {"GET", kTimeEntries, {select(QStringLiteral("id")), param("id", QStringLiteral("eq.") + entryId)}, {}, {}};
}

DataRequest deleteEntry(const QString &entryId)
{
    return byId("DELETE", entryId);
}

DataRequest updateEntry(const QString &entryId, const QJsonObject &values)
{
    // The body is set here rather than passed to byId, so that empty values still go out as the
    // JSON object "{}" and not as no body at all.
    DataRequest request = byId("PATCH", entryId);
    request.body = body(values);
    return request;
}

DataRequest createProject(const QString &userId, const QString &projectId, const NewProject &project)
{
    // An empty client_id means no client and is sent as null, since an empty text would be taken
    // for a client's key. The status is always "active", so the new project shows up in
    // getProjects.
    QJsonObject members{{QStringLiteral("id"), projectId},
                        {QStringLiteral("user_id"), userId},
                        {QStringLiteral("name"), project.name},
                        {QStringLiteral("client_id"), project.client_id.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                   : QJsonValue(project.client_id)},
                        {QStringLiteral("billable"), project.billable},
                        {QStringLiteral("status"), QStringLiteral("active")}};
    insertPresent(members, "rate", project.rate);
    insertPresent(members, "budget_hours", project.budget_hours);
    insertPresent(members, "due_date", project.due_date);
    insertPresent(members, "priority", project.priority);
    insertPresent(members, "progress", project.progress);
    insertPresent(members, "color", project.color);
    insertPresent(members, "notes", project.notes);
    return {"POST", QStringLiteral("projects"), {select(kProjectSelect)}, kReturnRow, body(members)};
}

// Has no status filter, so it finds inactive projects too, in the same columns that createProject
// returns.
DataRequest projectById(const QString &projectId)
{
    return {"GET", QStringLiteral("projects"), {select(kProjectSelect), param("id", QStringLiteral("eq.") + projectId)},
            {}, {}};
}

// The profile row is keyed by the user's own id, hence the filter on id and not on user_id.
DataRequest getUserDefaultRate(const QString &userId)
{
    return {"GET", QStringLiteral("profiles"),
            {select(QStringLiteral("default_rate")), param("id", QStringLiteral("eq.") + userId)}, {}, {}};
}

DataRequest getLastStoppedEntry(const QString &userId)
{
    // The filter on end_time is needed for the order to work: PostgreSQL sorts nulls first when
    // descending, so a running entry would otherwise take the single place.
    return {"GET",
            kTimeEntries,
            {select(kEntrySelect), param("user_id", QStringLiteral("eq.") + userId),
             param("end_time", QStringLiteral("not.is.null")),
             param("order", QStringLiteral("end_time.desc")), param("limit", QStringLiteral("1"))},
            {},
            {}};
}

// Should several entries be running, the one started last is returned.
DataRequest getRunningEntry(const QString &userId)
{
    return {"GET",
            kTimeEntries,
            {select(kEntrySelect), param("user_id", QStringLiteral("eq.") + userId),
             param("end_time", QStringLiteral("is.null")),
             param("order", QStringLiteral("start_time.desc")), param("limit", QStringLiteral("1"))},
            {},
            {}};
}

}  // namespace tallyfern::dataRequests
