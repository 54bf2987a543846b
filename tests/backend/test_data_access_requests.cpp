// The data operations over the real backend client and real HTTP on loopback, against a
// scripted server that records what arrives: the exact request of every operation, the fixed log
// lines of failures, and what an operation does when the user look-up fails.

#include "backend_client.h"
#include "backend_data_access.h"
#include "scripted_http_server.h"
#include "test_clock.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>
#include <functional>

// Both types are columns of the userLookUpKind table. The macro has to stand outside any
// namespace, hence the fully qualified names.
Q_DECLARE_METATYPE(tallyfern::test::HttpAnswer)
Q_DECLARE_METATYPE(tallyfern::DataError::Kind)

using namespace tallyfern;
using tallyfern::test::HttpAnswer;
using tallyfern::test::HttpRequest;
using tallyfern::test::ScriptedHttpServer;
using tallyfern::test::TestClock;

namespace {

// The key and the token appear again, written out, in the header lines of exactRequests_data;
// change them together.
const QString kKey = QStringLiteral("sb_publishable_test_0123456789abcdefghijklmnopq");
const QString kUser = QStringLiteral("0b5c1e2a-1111-4222-8333-944455556666");
const QByteArray kToken = "access-token-1";
const qint64 kNow = 1715076930250;  // 2024-05-07T10:15:30.250Z, 12:15 in Berlin

// An operation run to its end, its result told as text.
using Operation = std::function<QCoro::Task<QString>(DataAccess &)>;

// The text after "failed " is the JSON form of the error, the same text that the expected log
// lines end with.
QString told(const DataError &error)
{
    return QStringLiteral("failed ") + error.toLogText();
}

QString told(const WriteResult &result)
{
    return result.ok() ? QStringLiteral("done") : told(result.error());
}

// Keeps three outcomes apart: a failed read, an entry found, and a successful read that found
// nothing.
QString told(const DataResult<std::optional<TimeEntry>> &result)
{
    if (!result.ok())
        return told(result.error());
    return result.value() ? QStringLiteral("entry ") + result.value()->id : QStringLiteral("none");
}

// One fixed call for each operation, looked up by name, so that the tables below need to hold only
// text. The name has to be in the table: value() gives an empty function for an unknown one, and
// calling that throws.
const QHash<QString, Operation> &operations()
{
    // The lambdas capture nothing, and that matters: a coroutine does not keep its lambda's
    // captures alive, and the tests call a temporary copy of the function.
    static const QHash<QString, Operation> table = {
        {QStringLiteral("getProjects"), [](DataAccess &d) -> QCoro::Task<QString> {
             const auto r = co_await d.getProjects();
             co_return r.ok() ? QStringLiteral("%1 projects").arg(r.value().size()) : told(r.error());
         }},
        {QStringLiteral("getInactiveProjects"), [](DataAccess &d) -> QCoro::Task<QString> {
             const auto r = co_await d.getInactiveProjects();
             co_return r.ok() ? QStringLiteral("%1 projects").arg(r.value().size()) : told(r.error());
         }},
        {QStringLiteral("getClients"), [](DataAccess &d) -> QCoro::Task<QString> {
             const auto r = co_await d.getClients();
             co_return r.ok() ? QStringLiteral("%1 clients").arg(r.value().size()) : told(r.error());
         }},
        {QStringLiteral("getEntriesForDate"), [](DataAccess &d) -> QCoro::Task<QString> {
             const auto r = co_await d.getEntriesForDate(QDate(2024, 5, 6));
             co_return r.ok() ? QStringLiteral("%1 entries").arg(r.value().size()) : told(r.error());
         }},
        {QStringLiteral("getWeekHours"), [](DataAccess &d) -> QCoro::Task<QString> {
             const auto r = co_await d.getWeekHours(QDate(2024, 5, 6), {});
             if (!r.ok())
                 co_return told(r.error());
             // Seven numbers with spaces between them, Monday first for the given 6 May.
             QStringList days;
             for (qint64 s : r.value())
                 days << QString::number(s);
             co_return days.join(u' ');
         }},
        {QStringLiteral("getWeekEarnings"), [](DataAccess &d) -> QCoro::Task<QString> {
             const auto r = co_await d.getWeekEarnings(QDate(2024, 5, 6), {});
             co_return r.ok() ? QString::number(r.value()) : told(r.error());
         }},
        {QStringLiteral("startEntry"), [](DataAccess &d) -> QCoro::Task<QString> {
             // The start lies before the clock's now, so the expected request can show which of
             // the two instants is sent.
             const auto entry = co_await d.startEntry("e-9", "p-3", "Site redesign", kNow - 2000);  // pressed 2 s ago
             co_return entry.ok() ? QStringLiteral("entry ") + entry.value().id : told(entry.error());
         }},
        {QStringLiteral("stopEntry"), [](DataAccess &d) -> QCoro::Task<QString> {
             // The server script reports 07:00 UTC as the stored start, which makes the expected
             // end 08:30 UTC.
             const auto result = co_await d.stopEntry("e-7", 5400);
             co_return told(result);
         }},
        {QStringLiteral("resumeEntry"), [](DataAccess &d) -> QCoro::Task<QString> {
             const auto result = co_await d.resumeEntry("e-7", 7200);
             co_return told(result);
         }},
        {QStringLiteral("resetEntryStart"), [](DataAccess &d) -> QCoro::Task<QString> {
             const auto result = co_await d.resetEntryStart("e-7");
             co_return told(result);
         }},
        {QStringLiteral("addManualEntry"), [](DataAccess &d) -> QCoro::Task<QString> {
             const auto result = co_await d.addManualEntry("e-9", "p-3", "Site redesign", QDate(2024, 5, 6), 9000);
             co_return told(result);
         }},
        {QStringLiteral("deleteEntry"), [](DataAccess &d) -> QCoro::Task<QString> {
             const auto result = co_await d.deleteEntry("e-7");
             co_return told(result);
         }},
        {QStringLiteral("updateEntry"), [](DataAccess &d) -> QCoro::Task<QString> {
             QJsonObject values;
             values.insert(QStringLiteral("duration_seconds"), 2700);
             const auto result = co_await d.updateEntry("e-7", values);
             co_return told(result);
         }},
        {QStringLiteral("createProject"), [](DataAccess &d) -> QCoro::Task<QString> {
             NewProject project;
             project.name = "Internal";
             // JSON has no NaN, so the expected body carries a null rate.
             project.rate = std::nan("");
             project.priority = "P3";
             const auto created = co_await d.createProject("p-9", project);
             co_return created.ok() ? QStringLiteral("project ") + created.value().id : told(created.error());
         }},
        {QStringLiteral("getUserDefaultRate"), [](DataAccess &d) -> QCoro::Task<QString> {
             // This operation has no error to return: a failure and a missing rate both read as
             // "none". Only the log line tells them apart.
             const auto rate = co_await d.getUserDefaultRate();
             co_return rate ? QString::number(*rate) : QStringLiteral("none");
         }},
        {QStringLiteral("getLastStoppedEntry"), [](DataAccess &d) -> QCoro::Task<QString> {
             const auto entry = co_await d.getLastStoppedEntry();
             co_return told(entry);
         }},
        {QStringLiteral("getRunningEntry"), [](DataAccess &d) -> QCoro::Task<QString> {
             const auto entry = co_await d.getRunningEntry();
             co_return told(entry);
         }},
    };
    return table;
}

// One data request as it arrived: method, path, the decoded query pairs in order, the headers
// the data API reads, and the body (members sorted).
QString describe(const HttpRequest &request)
{
    QStringList lines{QString::fromLatin1(request.method + ' ' + request.path())};
    // A target without a question mark has no query and adds no lines.
    const qsizetype mark = request.target.indexOf('?');
    if (mark >= 0) {
        for (const QByteArray &pair : request.target.mid(mark + 1).split('&')) {
            QByteArray text = pair;
            // The plus has to be replaced before the percent decoding. The other way round, an
            // encoded plus (%2B) would be decoded first and then turned into a space.
            text.replace('+', ' ');
            lines << QUrl::fromPercentEncoding(text);
        }
    }
    // Goes through a fixed list of names, so the order in which headers arrive does not matter and
    // headers outside the list are ignored. A listed header that a row does not expect still adds
    // a line and fails the comparison.
    for (const char *name : {"apikey", "authorization", "accept-profile", "content-profile",
                             "content-type", "prefer", "accept"}) {
        if (request.headers.contains(name))
            lines << QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromUtf8(request.header(name));
    }
    if (!request.body.isEmpty()) {
        // Parsing and printing again removes whitespace and sorts the members, because QJsonObject
        // keeps its keys in order. The expected bodies therefore have to be written compactly and
        // with sorted keys.
        lines << QString::fromUtf8(
            QJsonDocument::fromJson(request.body).toJson(QJsonDocument::Compact));
    }
    return lines.join(u'\n');
}

// The user-scoped operations and their results when there is no user: each fails with `why`,
// but the default rate, which is read as absent.
void addNoUserRows(const char *why)
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("result");
    // An error made on the client side has a message only, without the code and hint that a
    // database error carries.
    const QString failed = QStringLiteral(R"(failed {"message":"%1"})").arg(QLatin1String(why));
    // These operations put the user's id into a filter or a new row, so they cannot go on without
    // it. The others, such as getProjects or stopEntry, send no user id and are left out.
    for (const char *operation : {"getEntriesForDate", "getWeekHours", "getWeekEarnings", "startEntry",
                                  "addManualEntry", "createProject", "getLastStoppedEntry", "getRunningEntry"})
        QTest::newRow(operation) << QString::fromLatin1(operation) << failed;
    QTest::newRow("getUserDefaultRate") << "getUserDefaultRate" << "none";
}

}  // namespace

// One server and one signed-in client serve all slots. A slot sets the failure members, runs an
// operation by name and compares its text, the requests recorded or both. The server's record
// grows over the whole run, so slots note its size first and look only at what came after.
class TestDataAccessRequests : public QObject {
    Q_OBJECT

public:
    TestDataAccessRequests()
    {
        // The script reads the failure members each time a request arrives, so a slot can change
        // the answers without installing a new script.
        m_server.setScript([this](const HttpRequest &request) { return answer(request); });
    }

private:
    HttpAnswer answer(const HttpRequest &request)
    {
        // The order of the checks counts. Both auth paths are answered before the data switches
        // are looked at, so m_dataFails and m_dataDrops leave the sign-in and the user look-up
        // working.
        const QByteArray path = request.path();
        if (path == "/auth/v1/token") {
            // expires_at is in seconds while kNow is in milliseconds, hence the division. The
            // session ends an hour after kNow and the test clock does not move, so by that clock
            // it never gets older.
            const QJsonObject session{{"access_token", QString::fromLatin1(kToken)},
                                      {"token_type", "bearer"},
                                      {"expires_in", 3600},
                                      {"expires_at", kNow / 1000 + 3600},
                                      {"refresh_token", "refresh-1"},
                                      {"user", QJsonObject{{"id", kUser}, {"email", "ada@example.com"}}}};
            return HttpAnswer::json(200, QJsonDocument(session).toJson());
        }
        if (path == "/auth/v1/user") {
            // Replaces the look-up's answer only; the token path above still signs in.
            if (m_userFailure)
                return *m_userFailure;
            return HttpAnswer::json(200, QJsonDocument(QJsonObject{{"id", kUser}, {"email", "ada@example.com"}}).toJson());
        }
        // Takes precedence over m_dataFails if both are set.
        if (m_dataDrops)
            return HttpAnswer::drop();
        if (m_dataFails) {
            // The null details are there on purpose: the expected error text in failures_data has
            // code, hint and message but no details.
            return HttpAnswer::json(400, "{\"code\":\"42703\",\"details\":null,\"hint\":\"Perhaps you meant x\","
                                         "\"message\":\"column y does not exist\"}");
        }
        // Answers shaped as the data API gives them for each kind of request.
        if (request.header("accept") == "application/vnd.pgrst.object+json")
            return HttpAnswer::json(201, R"({"id":"new-1","name":"Internal","start_time":"2024-05-07T10:15:30.250+00:00"})");
        // Comes after the check of the accept header. An insert that wants its row back is a POST
        // too, and would otherwise get an empty answer here.
        if (request.method != "GET")
            return HttpAnswer::json(204, "");
        // Matches stopEntry's read of the stored start. The ampersand ends the value, so a longer
        // column list that begins with start_time would not match. The target is compared as sent,
        // before any decoding.
        if (request.target.contains("select=start_time&"))
            return HttpAnswer::json(200, R"([{"start_time":"2024-05-07T07:00:00+00:00"}])");
        // Every other read succeeds with no rows.
        return HttpAnswer::json(200, "[]");
    }

    QList<HttpRequest> dataRequestsSince(qsizetype first) const
    {
        // first is the size of the record before the operation ran. Paths outside /rest/v1/, such
        // as the user look-up, are skipped, so what is left is the data traffic in the order it
        // arrived.
        QList<HttpRequest> found;
        for (qsizetype i = first; i < m_server.requests().size(); ++i) {
            if (m_server.requests()[i].path().startsWith("/rest/v1/"))
                found << m_server.requests()[i];
        }
        return found;
    }

    // Of these three members the data layer goes first, then the client it refers to, then the
    // server, because members are destroyed in reverse order.
    ScriptedHttpServer m_server;
    std::unique_ptr<BackendClient> m_backend;
    std::unique_ptr<DataAccess> m_data;
    std::optional<HttpAnswer> m_userFailure;  // how the user look-up fails, when it does
    // While set, data requests get the 400 answer with the database error.
    bool m_dataFails = false;
    // While set, the connection is dropped without an answer to a data request.
    bool m_dataDrops = false;

    BackendSettings settings() const
    {
        BackendSettings settings;
        settings.projectUrl = m_server.url();
        settings.publishableKey = kKey;
        return settings;
    }
    // Constant, so time stands still at kNow and the expected requests can name instants to the
    // millisecond. The zone decides where days begin: midnight in Berlin is 22:00 UTC of the day
    // before.
    const TestClock m_time{kNow, QTimeZone("Europe/Berlin")};
    // Each call makes a new service name. The clients built in userLookUpKind and signedOut thus
    // do not share a keychain entry with the signed-in m_backend.
    static BackendClientOptions options()
    {
        BackendClientOptions options;
        options.keychainService = QStringLiteral("Tallyfern test ") + QUuid::createUuid().toString();
        return options;
    }

private slots:
    void initTestCase()
    {
        // A real sign-in against the scripted token path. Its requests are in the server's record
        // before any slot runs, which is one more reason to count from a noted size.
        m_backend = std::make_unique<BackendClient>(settings(), m_time.clock(), options());
        const SignInResult signedIn =
            QCoro::waitFor(m_backend->signInWithPassword("ada@example.com", "secret"));
        QVERIFY2(signedIn.session, qPrintable(signedIn.error));
        m_data = std::make_unique<BackendDataAccess>(*m_backend, m_time.clock());
    }

    void cleanupTestCase()
    {
        QCoro::waitFor(m_backend->signOut());
    }

    void init()
    {
        // Qt Test calls this before every row, so a failure set by one row does not reach the
        // next, even when that row stopped early at a failed check.
        m_userFailure.reset();
        m_dataFails = false;
        m_dataDrops = false;
        // Anything logged that a row does not expect fails it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    void exactRequests_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("requests");

        // Lines as describe prints them, with the token and key the session uses.
        const char *auth = "authorization: Bearer access-token-1";
        const char *apikey = "apikey: sb_publishable_test_0123456789abcdefghijklmnopq";
        const char *entrySelect = "select=*,projects(name,rate,color,clients(name))";
        const char *projectSelect = "select=id,name,rate,color,billable,client_id,clients(id,name)";
        // Builds the text describe gives for a read, with the lines in the same order. $USER
        // stands for the test user's id. A read expects no content-type, prefer or accept line, so
        // sending one of these headers would fail the row.
        const auto read = [&](const char *path, std::initializer_list<const char *> query) {
            QStringList lines{QString::fromLatin1("GET ") + path};
            for (const char *q : query)
                lines << QString::fromUtf8(q).replace(QStringLiteral("$USER"), kUser);
            lines << apikey << auth << "accept-profile: public";
            return lines.join(u'\n');
        };
        // The counterpart for writes, which name the schema in content-profile instead of
        // accept-profile. With returnsRow the request also asks for the written row as a single
        // object, which is what makes the script answer with one.
        const auto write = [&](const char *method, const char *path, std::initializer_list<const char *> query,
                               bool returnsRow, const char *body) {
            QStringList lines{QString::fromLatin1(method) + u' ' + QString::fromLatin1(path)};
            for (const char *q : query)
                lines << QString::fromUtf8(q);
            lines << apikey << auth << "content-profile: public" << "content-type: application/json";
            if (returnsRow)
                lines << "prefer: return=representation" << "accept: application/vnd.pgrst.object+json";
            // An empty body means no line at all, just as describe leaves it out.
            if (*body)
                lines << QString::fromUtf8(body).replace(QStringLiteral("$USER"), kUser);
            return lines.join(u'\n');
        };

        QTest::newRow("getProjects") << "getProjects"
            << QStringList{read("/rest/v1/projects", {projectSelect, "status=eq.active", "order=created_at.desc"})};
        QTest::newRow("getInactiveProjects") << "getInactiveProjects"
            << QStringList{read("/rest/v1/projects", {projectSelect, "status=not.eq.active", "order=created_at.desc"})};
        QTest::newRow("getClients") << "getClients"
            << QStringList{read("/rest/v1/clients", {"select=id,name", "status=eq.active", "order=name.asc"})};
        // 6 May in Berlin runs from 22:00 UTC on the 5th to 21:59:59.999 UTC on the 6th. The
        // filter takes what overlaps that day: entries started by its end that ended after its
        // beginning or are still open.
        QTest::newRow("getEntriesForDate") << "getEntriesForDate"
            << QStringList{read("/rest/v1/time_entries",
                                {entrySelect, "user_id=eq.$USER", "start_time=lte.2024-05-06T21:59:59.999Z",
                                 "or=(end_time.gte.2024-05-05T22:00:00.000Z,end_time.is.null)",
                                 "order=start_time.desc"})};
        // Seven local days, 6 to 12 May, chosen by the start alone. An entry that began before
        // Monday and ran into the week is not read.
        QTest::newRow("getWeekHours") << "getWeekHours"
            << QStringList{read("/rest/v1/time_entries",
                                {"select=id,start_time,duration_seconds", "user_id=eq.$USER",
                                 "start_time=gte.2024-05-05T22:00:00.000Z", "start_time=lte.2024-05-12T21:59:59.999Z"})};
        QTest::newRow("getWeekEarnings") << "getWeekEarnings"
            << QStringList{read("/rest/v1/time_entries",
                                {"select=id,duration_seconds,projects(rate)", "user_id=eq.$USER",
                                 "start_time=gte.2024-05-05T22:00:00.000Z", "start_time=lte.2024-05-12T21:59:59.999Z"})};
        // The instant is two seconds before kNow, 10:15:28.250 and not 10:15:30.250: the time of
        // the press is stored, not the time of sending. No end is sent, which leaves the entry
        // running.
        QTest::newRow("startEntry") << "startEntry"
            << QStringList{write("POST", "/rest/v1/time_entries", {entrySelect}, true,
                                 "{\"billable\":true,\"description\":\"Site redesign\",\"id\":\"e-9\",\"project_id\":\"p-3\","
                                 "\"start_time\":\"2024-05-07T10:15:28.250Z\",\"user_id\":\"$USER\"}")};
        // The stored start is 09:00 local: the end is 10:30 local, not now.
        QTest::newRow("stopEntry") << "stopEntry"
            << QStringList{read("/rest/v1/time_entries", {"select=start_time", "id=eq.e-7"}),
                           write("PATCH", "/rest/v1/time_entries", {"id=eq.e-7"}, false,
                                 "{\"duration_seconds\":5400,\"end_time\":\"2024-05-07T08:30:00.000Z\"}")};
        // The start is not part of the body, so the stored one stays as it is.
        QTest::newRow("resumeEntry") << "resumeEntry"
            << QStringList{write("PATCH", "/rest/v1/time_entries", {"id=eq.e-7"}, false,
                                 "{\"duration_seconds\":7200,\"end_time\":null}")};
        // The new start is the clock's now.
        QTest::newRow("resetEntryStart") << "resetEntryStart"
            << QStringList{write("PATCH", "/rest/v1/time_entries", {"id=eq.e-7"}, false,
                                 "{\"duration_seconds\":0,\"start_time\":\"2024-05-07T10:15:30.250Z\"}")};
        // 09:00 in Berlin is 07:00 UTC, and 9,000 s later is 09:30 UTC. The row is not asked back,
        // as the operation only reports success or failure.
        QTest::newRow("addManualEntry") << "addManualEntry"
            << QStringList{write("POST", "/rest/v1/time_entries", {}, false,
                                 "{\"billable\":true,\"description\":\"Site redesign\",\"duration_seconds\":9000,"
                                 "\"end_time\":\"2024-05-06T09:30:00.000Z\",\"id\":\"e-9\",\"project_id\":\"p-3\","
                                 "\"start_time\":\"2024-05-06T07:00:00.000Z\",\"user_id\":\"$USER\"}")};
        // Even without a body the request carries the content type, because write adds that line
        // for each method.
        QTest::newRow("deleteEntry") << "deleteEntry"
            << QStringList{write("DELETE", "/rest/v1/time_entries", {"id=eq.e-7"}, false, "")};
        QTest::newRow("updateEntry") << "updateEntry"
            << QStringList{write("PATCH", "/rest/v1/time_entries", {"id=eq.e-7"}, false,
                                 "{\"duration_seconds\":2700}")};
        // The client and the rate are sent as null when absent, while unset fields such as notes,
        // due date or budget are left out of the body.
        QTest::newRow("createProject") << "createProject"
            << QStringList{write("POST", "/rest/v1/projects", {projectSelect}, true,
                                 "{\"billable\":true,\"client_id\":null,\"id\":\"p-9\",\"name\":\"Internal\",\"priority\":\"P3\","
                                 "\"rate\":null,\"status\":\"active\",\"user_id\":\"$USER\"}")};
        // Profiles are found by their own id, which is the user's id, and not by a user_id column.
        QTest::newRow("getUserDefaultRate") << "getUserDefaultRate"
            << QStringList{read("/rest/v1/profiles", {"select=default_rate", "id=eq.$USER"})};
        // The latest end decides, not the latest start; the limit makes it one row at most.
        QTest::newRow("getLastStoppedEntry") << "getLastStoppedEntry"
            << QStringList{read("/rest/v1/time_entries", {entrySelect, "user_id=eq.$USER", "end_time=not.is.null",
                                                         "order=end_time.desc", "limit=1"})};
        // Should several entries be open, the one started last is taken.
        QTest::newRow("getRunningEntry") << "getRunningEntry"
            << QStringList{read("/rest/v1/time_entries", {entrySelect, "user_id=eq.$USER", "end_time=is.null",
                                                         "order=start_time.desc", "limit=1"})};
    }
    void exactRequests()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, requests);
        // Taken before the operation runs, so earlier traffic on the shared server is not counted.
        const qsizetype first = m_server.requests().size();
        // The result is dropped here; failures and the look-up slots check results.
        QCoro::waitFor(operations().value(operation)(*m_data));
        QStringList sent;
        for (const HttpRequest &request : dataRequestsSince(first))
            sent << describe(request);
        // Compares the whole list, so an extra, missing or reordered data request fails as well as
        // a changed one. stopEntry is the one row with two: its read has to come before the write
        // that uses the start.
        QCOMPARE(sent, requests);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("logLine");  // empty: nothing logged

        // The script's error as toLogText prints it: keys sorted, the null details left out.
        const QString error = QStringLiteral(
            R"({"code":"42703","hint":"Perhaps you meant x","message":"column y does not exist"})");
        // Returns the row itself, so the caller can go on streaming the remaining columns into it.
        const auto row = [](const char *operation) -> QTestData & {
            return QTest::newRow(operation) << QString::fromLatin1(operation);
        };
        row("getProjects") << "failed " + error << "";
        row("getClients") << "failed " + error << "";
        row("getEntriesForDate") << "failed " + error << "getEntriesForDate error: " + error;
        row("getWeekHours") << "failed " + error << "getWeekHours error: " + error;
        row("getWeekEarnings") << "failed " + error << "getWeekEarnings error: " + error;
        row("startEntry") << "failed " + error << "startEntry error: " + error;
        // Fails at the read of the stored start already. Like the other rows with an empty last
        // column, it hands the error to the caller and logs nothing.
        row("stopEntry") << "failed " + error << "";
        row("resumeEntry") << "failed " + error << "";
        row("resetEntryStart") << "failed " + error << "";
        row("addManualEntry") << "failed " + error << "addManualEntry error: " + error;
        row("deleteEntry") << "failed " + error << "";
        row("updateEntry") << "failed " + error << "";
        row("createProject") << "failed " + error << "createProject error: " + error;
        // The only row whose result hides the error, so the log line is the only trace of it.
        row("getUserDefaultRate") << "none" << "getUserDefaultRate error: " + error;
        row("getLastStoppedEntry") << "failed " + error << "getLastStoppedEntry error: " + error;
        row("getRunningEntry") << "failed " + error << "getRunningEntry error: " + error;
    }
    void failures()
    {
        QFETCH(QString, operation);
        QFETCH(QString, result);
        QFETCH(QString, logLine);
        m_dataFails = true;
        // Has to be set before the operation runs. It does two things: the named warning no longer
        // trips failOnWarning from init, and the row fails if the warning does not come. Rows
        // without a log line fail on any warning.
        if (!logLine.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(logLine));
        QCOMPARE(QCoro::waitFor(operations().value(operation)(*m_data)), result);
    }

    // A request that cannot be made at all fails like an error answer, with the transport's text.
    void connectionLost_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("result");     // a pattern
        QTest::addColumn<QString>("logPrefix");  // empty: nothing logged
        // The text of a lost connection comes from the transport and can vary, so the pattern asks
        // only for some message and for no other member. The braces are escaped because they have
        // a meaning in a regular expression.
        const QString failed = QStringLiteral(R"(failed \{"message":".+"\})");
        QTest::newRow("getEntriesForDate") << "getEntriesForDate" << failed << "getEntriesForDate error: ";
        QTest::newRow("getRunningEntry") << "getRunningEntry" << failed << "getRunningEntry error: ";
        QTest::newRow("getProjects") << "getProjects" << failed << "";
        QTest::newRow("stopEntry") << "stopEntry" << failed << "";
        QTest::newRow("addManualEntry") << "addManualEntry" << failed << "addManualEntry error: ";
    }
    void connectionLost()
    {
        QFETCH(QString, operation);
        QFETCH(QString, result);
        QFETCH(QString, logPrefix);
        m_dataDrops = true;
        if (!logPrefix.isEmpty()) {
            // The prefix is plain text and is escaped; the rest is a pattern. The anchors at both
            // ends keep text before or after the expected line from passing.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
                u'^' + QRegularExpression::escape(logPrefix) + QStringLiteral(R"(\{"message":".+"\}$)")));
        }
        const QString told = QCoro::waitFor(operations().value(operation)(*m_data));
        // Anchored too, because match() would otherwise accept the pattern anywhere in the text.
        QVERIFY2(QRegularExpression(u'^' + result + u'$').match(told).hasMatch(), qPrintable(told));
    }

    // The look-up fails: the operation gives its empty result (or, for a write the user asked for,
    // fails), sends nothing more, logs nothing.
    void failedUserLookUp_data() { addNoUserRows("the user could not be looked up"); }
    void failedUserLookUp()
    {
        QFETCH(QString, operation);
        QFETCH(QString, result);
        // The server's own text does not appear in the expected result, which is the fixed message
        // from addNoUserRows.
        m_userFailure = HttpAnswer::json(500, R"({"msg":"unexpected failure"})");
        const qsizetype first = m_server.requests().size();
        QCOMPARE(QCoro::waitFor(operations().value(operation)(*m_data)), result);
        // The look-up was made, and nothing else was sent.
        QCOMPARE(m_server.requests().size(), first + 1);
        QCOMPARE(m_server.requests().last().path(), QByteArray("/auth/v1/user"));
    }

    // The look-up's failure decides the kind: a passing one keeps a write for later, a refusal of
    // the token waits for the next sign-in.
    void userLookUpKind_data()
    {
        // signedIn picks the data layer to use, lookUp is the answer to the look-up, and kind is
        // the error expected from both a read and a write.
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<HttpAnswer>("lookUp");
        QTest::addColumn<DataError::Kind>("kind");
        using Kind = DataError::Kind;
        QTest::newRow("server fault") << true << HttpAnswer::json(503, "{}") << Kind::Unreachable;
        QTest::newRow("rate limit") << true << HttpAnswer::json(429, "{}") << Kind::Unreachable;
        QTest::newRow("connection dropped") << true << HttpAnswer::drop() << Kind::Unreachable;
        QTest::newRow("token rejected") << true << HttpAnswer::json(401, "{}") << Kind::SignedOut;
        // A successful status is not enough: without an id in the answer there is no user, and
        // this counts as refused and not as a passing fault.
        QTest::newRow("empty answer") << true << HttpAnswer::json(200, "{}") << Kind::Refused;
        // The dropped connection would give Unreachable if the look-up were sent. Expecting
        // SignedOut shows that the missing session is noticed first.
        QTest::newRow("no session") << false << HttpAnswer::drop() << Kind::SignedOut;
    }
    void userLookUpKind()
    {
        QFETCH(bool, signedIn);
        QFETCH(HttpAnswer, lookUp);
        QFETCH(DataError::Kind, kind);
        m_userFailure = lookUp;
        // Built for each row but used only by the row without a session; it never signs in.
        BackendClient signedOutBackend(settings(), m_time.clock(), options());
        BackendDataAccess signedOutData(signedOutBackend, m_time.clock());
        DataAccess &data = signedIn ? *m_data : signedOutData;
        const DataResult<QList<TimeEntry>> read = QCoro::waitFor(data.getEntriesForDate(QDate(2024, 5, 6)));
        QVERIFY(!read.ok());
        QCOMPARE(read.error().kind, kind);
        // A read and a write go through the same look-up, so the kind has to be the same for both.
        const DataResult<TimeEntry> started = QCoro::waitFor(data.startEntry("e-9", "p-3", "", kNow));
        QVERIFY(!started.ok());
        QCOMPARE(started.error().kind, kind);
    }

    // Nobody signed in: no request at all.
    void signedOut_data() { addNoUserRows("not signed in"); }
    void signedOut()
    {
        QFETCH(QString, operation);
        QFETCH(QString, result);
        // A client of its own, because m_backend stays signed in for the whole run.
        BackendClient backend(settings(), m_time.clock(), options());
        BackendDataAccess data(backend, m_time.clock());
        // Covers every path, so even an attempt to look up the user or to sign in would show.
        const qsizetype before = m_server.requests().size();
        QCOMPARE(QCoro::waitFor(operations().value(operation)(data)), result);
        QCOMPARE(m_server.requests().size(), before);
    }
};

// No GUI is needed, but the sockets and QCoro::waitFor need the event loop of the QCoreApplication
// this creates.
QTEST_GUILESS_MAIN(TestDataAccessRequests)
#include "test_data_access_requests.moc"
