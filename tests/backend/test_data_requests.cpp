/*
 * Checks the exact request that each tested dataRequests call builds: method, table, query
 * parameters, headers and JSON body. request_data() calls the builders and puts each result beside
 * the parts expected of it, and Qt Test then runs request() once per row to compare them. Query
 * and headers are first flattened to text by queryText() and headerText(), so the order of
 * parameters counts as well as their content. request() only compares values and sends nothing.
 */
#include "data_requests.h"

#include <QJsonDocument>
#include <QTest>
#include <cmath>

using namespace tallyfern;

// Lets a DataRequest be held in a QVariant, which is how Qt Test stores column values. The macro
// has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(DataRequest)

namespace {

const QString kUser = QStringLiteral("8d0c2f4e-user");
const QString kEntry = QStringLiteral("e-7");

// Joins the parameters in stored order and without percent-encoding, so the expected strings stay
// readable. Repeated keys stay separate: getWeekHours has start_time twice, once for each bound.
QString queryText(const DataRequest &request)
{
    QStringList parts;
    for (const auto &[key, value] : request.query)
        parts << key + u'=' + value;
    return parts.join(u'&');
}

// Uses a bar between headers; a request without headers gives an empty string, which is what the
// rows with "" expect.
QString headerText(const DataRequest &request)
{
    QStringList parts;
    for (const auto &[name, value] : request.headers)
        parts << QString::fromLatin1(name + ": " + value);
    return parts.join(u'|');
}

// The select= prefix is included because queryText() puts the key into its text. Rows turn these
// into QString before appending more parameters, since two char pointers cannot be added.
const char *const kEntrySelect = "select=*,projects(name,rate,color,clients(name))";
const char *const kProjectSelect = "select=id,name,rate,color,billable,client_id,clients(id,name)";
// Written in the form headerText() produces, so the order of the two headers matters too.
const char *const kReturnRow = "Prefer: return=representation|Accept: application/vnd.pgrst.object+json";

}  // namespace

class TestDataRequests : public QObject {
    Q_OBJECT

private slots:
    // Qt Test ties this slot to request() by the _data suffix. Values must be streamed in column
    // order and with the column's type: a bare literal becomes a QString, so methods and bodies
    // are wrapped in QByteArray.
    void request_data()
    {
        QTest::addColumn<DataRequest>("request");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QByteArray>("body");  // JSON; empty for none

        // Monday 2024-05-06 in Berlin (UTC+2), and its week.
        const QTimeZone berlin("Europe/Berlin");
        // Ranges end on their last millisecond, not on the next midnight. This day runs from
        // 2024-05-05T22:00:00.000Z to 2024-05-06T21:59:59.999Z, so the upper filter can be an
        // inclusive lte.
        const InstantRange day = dayRange(QDate(2024, 5, 6), berlin);
        const InstantRange week = weekRange(QDate(2024, 5, 6), berlin);
        const qint64 now = 1715076930250;  // 2024-05-07T10:15:30.250Z

        QTest::newRow("getProjects") << dataRequests::getProjects() << QByteArray("GET") << "projects"
            << QString(kProjectSelect) + "&status=eq.active&order=created_at.desc" << "" << QByteArray();
        QTest::newRow("getClients") << dataRequests::getClients() << QByteArray("GET") << "clients"
            << "select=id,name&status=eq.active&order=name.asc" << "" << QByteArray();
        // Selects by overlap, not by start: an entry must begin before the day is over and either
        // end after it began or still be running. One from 20:00Z to 23:30Z on 5 May therefore
        // belongs to this day as well.
        QTest::newRow("getEntriesForDate") << dataRequests::getEntriesForDate(kUser, day)
            << QByteArray("GET") << "time_entries"
            << QString(kEntrySelect) + "&user_id=eq." + kUser + "&start_time=lte.2024-05-06T21:59:59.999Z"
                   "&or=(end_time.gte.2024-05-05T22:00:00.000Z,end_time.is.null)&order=start_time.desc"
            << "" << QByteArray();
        // Here only the start decides. An entry begun before Monday's midnight is left out even if
        // it runs into the week.
        QTest::newRow("getWeekHours") << dataRequests::getWeekHours(kUser, week) << QByteArray("GET")
            << "time_entries"
            << "select=id,start_time,duration_seconds&user_id=eq." + kUser
                   + "&start_time=gte.2024-05-05T22:00:00.000Z&start_time=lte.2024-05-12T21:59:59.999Z"
            << "" << QByteArray();
        QTest::newRow("getWeekEarnings") << dataRequests::getWeekEarnings(kUser, week) << QByteArray("GET")
            << "time_entries"
            << "select=id,duration_seconds,projects(rate)&user_id=eq." + kUser
                   + "&start_time=gte.2024-05-05T22:00:00.000Z&start_time=lte.2024-05-12T21:59:59.999Z"
            << "" << QByteArray();
        // The body has no end_time, which leaves the entry running. The headers ask for the new
        // row back as a single object, and the select shapes that row with its project and client.
        QTest::newRow("startEntry") << dataRequests::startEntry(kUser, kEntry, "p-3", "Site redesign", now)
            << QByteArray("POST") << "time_entries" << QString(kEntrySelect) << QString(kReturnRow)
            << QByteArray(R"({"id":"e-7","user_id":"8d0c2f4e-user","project_id":"p-3","description":"Site redesign",
                "start_time":"2024-05-07T10:15:30.250Z","billable":true})");
        // Stopping takes two requests: this one reads the start, then the PATCH writes the end
        // together with a duration that the caller passes in.
        QTest::newRow("stopEntry, reading the start") << dataRequests::stopEntryStart(kEntry)
            << QByteArray("GET") << "time_entries" << "select=start_time&id=eq.e-7" << "" << QByteArray();
        QTest::newRow("stopEntry, writing the end") << dataRequests::stopEntry(kEntry, now, 5400)
            << QByteArray("PATCH") << "time_entries" << "id=eq.e-7" << ""
            << QByteArray(R"({"end_time":"2024-05-07T10:15:30.250Z","duration_seconds":5400})");
        // Negative durations are raised to zero, so -5 is sent as 0; resumeEntry does the same
        // with -1.
        QTest::newRow("stopEntry, negative seconds") << dataRequests::stopEntry(kEntry, now, -5)
            << QByteArray("PATCH") << "time_entries" << "id=eq.e-7" << ""
            << QByteArray(R"({"end_time":"2024-05-07T10:15:30.250Z","duration_seconds":0})");
        // The null must be written out, because a PATCH leaves columns it does not mention
        // unchanged and the entry would stay stopped.
        QTest::newRow("resumeEntry") << dataRequests::resumeEntry(kEntry, 7200) << QByteArray("PATCH")
            << "time_entries" << "id=eq.e-7" << ""
            << QByteArray(R"({"end_time":null,"duration_seconds":7200})");
        QTest::newRow("resumeEntry, negative seconds") << dataRequests::resumeEntry(kEntry, -1)
            << QByteArray("PATCH") << "time_entries" << "id=eq.e-7" << ""
            << QByteArray(R"({"end_time":null,"duration_seconds":0})");
        QTest::newRow("resetEntryStart") << dataRequests::resetEntryStart(kEntry, now) << QByteArray("PATCH")
            << "time_entries" << "id=eq.e-7" << ""
            << QByteArray(R"({"start_time":"2024-05-07T10:15:30.250Z","duration_seconds":0})");
        // The end is derived from start plus duration: 07:00Z plus 9000 seconds is 09:30Z. No
        // select or Prefer header is expected, unlike startEntry.
        QTest::newRow("addManualEntry")
            << dataRequests::addManualEntry(kUser, kEntry, "p-3", "Site redesign", 1714978800000, 9000)
            << QByteArray("POST") << "time_entries" << "" << ""
            << QByteArray(R"({"id":"e-7","user_id":"8d0c2f4e-user","project_id":"p-3","description":"Site redesign",
                "start_time":"2024-05-06T07:00:00.000Z","end_time":"2024-05-06T09:30:00.000Z",
                "duration_seconds":9000,"billable":true})");
        QTest::newRow("entryById") << dataRequests::entryById(kEntry) << QByteArray("GET") << "time_entries"
            << "select=id&id=eq.e-7" << "" << QByteArray();
        QTest::newRow("deleteEntry") << dataRequests::deleteEntry(kEntry) << QByteArray("DELETE")
            << "time_entries" << "id=eq.e-7" << "" << QByteArray();
        // The given fields become the body as they are; the id appears only in the filter.
        QTest::newRow("updateEntry") << dataRequests::updateEntry(kEntry, {{"duration_seconds", 2700}})
            << QByteArray("PATCH") << "time_entries" << "id=eq.e-7" << ""
            << QByteArray(R"({"duration_seconds":2700})");

        // Sets each value that the expected body carries except id, user_id and status, which
        // createProject adds itself.
        NewProject full;
        full.name = "Site";
        full.client_id = "c-1";
        full.billable = false;
        full.rate = 95.5;
        full.budget_hours = 40;
        full.due_date = "2024-06-30";
        full.priority = "P3";
        full.progress = "in_progress";
        full.color = "teal";
        full.notes = "Phase one";
        QTest::newRow("createProject, every value") << dataRequests::createProject(kUser, "p-9", full)
            << QByteArray("POST") << "projects" << QString(kProjectSelect) << QString(kReturnRow)
            << QByteArray(R"({"id":"p-9","user_id":"8d0c2f4e-user","name":"Site","client_id":"c-1","billable":false,
                "rate":95.5,"budget_hours":40,"due_date":"2024-06-30","priority":"P3",
                "progress":"in_progress","color":"teal","notes":"Phase one","status":"active"})");

        // Separates null from absent. A missing client is sent as null, and so are NaN and
        // infinity, which JSON cannot express as numbers. Due date, progress, color and notes are
        // left out of the body altogether, while billable falls back to true.
        NewProject sparse;
        sparse.name = "Internal";
        sparse.rate = std::nan("");
        sparse.budget_hours = INFINITY;
        sparse.priority = "P3";
        QTest::newRow("createProject, no client, rate no number, values left out")
            << dataRequests::createProject(kUser, "p-9", sparse) << QByteArray("POST") << "projects"
            << QString(kProjectSelect) << QString(kReturnRow)
            << QByteArray(R"({"id":"p-9","user_id":"8d0c2f4e-user","name":"Internal","client_id":null,"billable":true,
                "rate":null,"budget_hours":null,"priority":"P3","status":"active"})");
        QTest::newRow("projectById") << dataRequests::projectById("p-9") << QByteArray("GET") << "projects"
            << QString(kProjectSelect) + "&id=eq.p-9" << "" << QByteArray();
        QTest::newRow("getUserDefaultRate") << dataRequests::getUserDefaultRate(kUser) << QByteArray("GET")
            << "profiles" << "select=default_rate&id=eq." + kUser << "" << QByteArray();
        // Sorting by end_time descending with a limit of one picks the entry that stopped last,
        // whatever its start.
        QTest::newRow("getLastStoppedEntry") << dataRequests::getLastStoppedEntry(kUser) << QByteArray("GET")
            << "time_entries"
            << QString(kEntrySelect) + "&user_id=eq." + kUser + "&end_time=not.is.null&order=end_time.desc&limit=1"
            << "" << QByteArray();
        // Should several entries be running, the one started latest is returned.
        QTest::newRow("getRunningEntry") << dataRequests::getRunningEntry(kUser) << QByteArray("GET")
            << "time_entries"
            << QString(kEntrySelect) + "&user_id=eq." + kUser + "&end_time=is.null&order=start_time.desc&limit=1"
            << "" << QByteArray();
    }
    void request()
    {
        QFETCH(DataRequest, request);
        QFETCH(QByteArray, method);
        QFETCH(QString, table);
        QFETCH(QString, query);
        QFETCH(QString, headers);
        QFETCH(QByteArray, body);
        QCOMPARE(request.method, method);
        QCOMPARE(request.table, table);
        QCOMPARE(queryText(request), query);
        QCOMPARE(headerText(request), headers);
        // An empty expectation means that the request must carry no body at all, not an empty JSON
        // object.
        if (body.isEmpty()) {
            QCOMPARE(request.body, QByteArray());
        } else {
            QJsonParseError error;
            // The parse error is checked before the contents, so malformed JSON fails with its own
            // message. Comparing parsed documents lets the expected text use any key order and
            // line breaks.
            const QJsonDocument sent = QJsonDocument::fromJson(request.body, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(sent, QJsonDocument::fromJson(body));
            // The sent bytes must also equal Qt's compact form, so stray whitespace in a body
            // fails even when its values are right.
            QCOMPARE(request.body, sent.toJson(QJsonDocument::Compact));
        }
    }
};

// Runs the slots without an application object, so code tested here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestDataRequests)
#include "test_data_requests.moc"
