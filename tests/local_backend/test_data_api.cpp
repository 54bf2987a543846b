// The local backend's data API against a throwaway cluster: the requests Tallyfern sends, each
// with the answer it must get; one user's rows hidden from and safe against another; and
// requests that try to smuggle SQL refused with 400 without touching anything.

#include "http_call.h"
#include "local_backend_fixture.h"

#include <QDateTime>
#include <QTimeZone>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tallyfern::test;

namespace {

using Query = QList<std::pair<QString, QString>>;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Asks for every column of the entry plus its project, with the client nested one level deeper. An
// answer row therefore has a "projects" key holding name, rate, color and "clients", or null when
// the entry has no project.
const QString entrySelect = QStringLiteral("*,projects(name,rate,color,clients(name))");
// Names each wanted key instead of using "*", so a project row must come back with exactly these
// seven keys. The tests compare the whole key set, so a change here has to be made in their
// expected lists too.
const QString projectSelect = QStringLiteral("id,name,rate,color,billable,client_id,clients(id,name)");
// Sent as Accept to get one bare JSON object instead of an array. The request then fails with 406
// unless exactly one row matches, which objectHeader() checks.
const QByteArray objectType = "application/vnd.pgrst.object+json";

// Fixed ids, so expectations can name rows.
const QString userA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
// B owns one project and one entry, and has no client and no profile. Several tests expect an
// empty list for B because of that, so seeding more rows for B changes their answers.
const QString userB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000001");
const QString acme = QStringLiteral("c0000000-0000-4000-8000-000000000001");
const QString birch = QStringLiteral("c0000000-0000-4000-8000-000000000002");
// Archived, and named Aardvark so that it would sort ahead of Acme. If the status filter were
// ignored, it would show up first in activeClientsByName().
const QString oldClient = QStringLiteral("c0000000-0000-4000-8000-000000000003");
const QString website = QStringLiteral("d0000000-0000-4000-8000-000000000001");
const QString noClient = QStringLiteral("d0000000-0000-4000-8000-000000000002");
// Created in March, between noClient and zeroRate, so a lost status filter would put it in the
// middle of the expected project order.
const QString inactive = QStringLiteral("d0000000-0000-4000-8000-000000000003");
// Has a rate of 0 where noClient has a null rate, so the tests cover both a free project and one
// without a rate.
const QString zeroRate = QStringLiteral("d0000000-0000-4000-8000-000000000004");
const QString projectOfB = QStringLiteral("d0000000-0000-4000-8000-0000000000b1");
// The stored 1800 s deliberately differs from the one-hour span, so a duration computed from the
// two times instead of read from the column would be noticed.
const QString morning = QStringLiteral("e0000000-0000-4000-8000-000000000001");    // 09:00-10:00, stored 1800 s
const QString overnight = QStringLiteral("e0000000-0000-4000-8000-000000000002");  // 22:00 the day before - 01:30
const QString noon = QStringLiteral("e0000000-0000-4000-8000-000000000003");       // 12:00-13:00, no project
const QString runningLate = QStringLiteral("e0000000-0000-4000-8000-000000000004"); // running since 15:00
// Began before the day under test and has no end, so only the end_time.is.null half of the day
// query's "or" filter can bring it in.
const QString runningOld = QStringLiteral("e0000000-0000-4000-8000-000000000005");  // running since the day before
// Ran from 09:00 to 11:00 on 2024-04-29, so it passes the day query's start_time limit and must be
// kept out by the end_time condition.
const QString lastWeek = QStringLiteral("e0000000-0000-4000-8000-000000000006");
// Lies inside the day under test, from 11:00 to 23:00, so it overlaps the same day and week as A's
// rows.
const QString entryOfB = QStringLiteral("e0000000-0000-4000-8000-0000000000b1");

// The day under test runs 2024-05-06T00:00:00.000Z to 23:59:59.999Z; its week to 2024-05-12.
const QString dayStart = QStringLiteral("2024-05-06T00:00:00.000Z");
const QString dayEnd = QStringLiteral("2024-05-06T23:59:59.999Z");
// Last millisecond of the seventh day, because the week filter uses lte and so includes its upper
// bound.
const QString weekEnd = QStringLiteral("2024-05-12T23:59:59.999Z");

// Keeps the order of the answer, so comparing with a fixed list checks sorting as well as which
// rows came back.
QStringList idsOf(const QJsonArray &rows)
{
    QStringList ids;
    for (const QJsonValue &row : rows)
        ids.append(row[QLatin1String("id")].toString());
    return ids;
}

// Gives the keys in sorted order whatever order the server wrote them in, so expected lists must
// be written sorted too. A value that is not an object gives an empty list.
QStringList keysOf(const QJsonValue &row)
{
    QStringList keys = row.toObject().keys();
    keys.sort();
    return keys;
}

// Parses the timestamp so that comparisons are between moments in time, not spellings: "Z" and
// "+00:00" count as equal. A null gives an invalid QDateTime, which matches no real one.
QDateTime instant(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

}  // namespace

// All tests share one backend and one set of seeded rows. Qt Test runs the slots in the order they
// are declared, and a slot ending in _data feeds the slot of the same name. Tests that write
// successfully put the rows back at their end, because later tests expect exactly the seeded ids,
// counts and sums.
class DataApiTest : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase() and not in a constructor, so a cluster that fails to start is
    // reported as a test failure with its message.
    std::unique_ptr<LocalBackendFixture> m_backend;
    // Access tokens from a real sign-in, kept as bytes because they go straight into the
    // Authorization header. They decide whose rows a request can reach.
    QByteArray m_tokenA;
    QByteArray m_tokenB;

    // Sends one request to the data API and returns whatever came back, errors included, so
    // callers check the status themselves. The query is a list of pairs and not a map because a
    // key may occur twice, as start_time does in the week query.
    HttpResult rest(const QByteArray &method, const QString &table, const Query &query, const QByteArray &token,
                    const QByteArray &body = {}, const Headers &extra = {})
    {
        // The table name goes into the path exactly as given, without encoding.
        // unknownTableIsNotFound() depends on that to send a path that already contains %2F.
        QByteArray url = m_backend->projectUrl().toEncoded() + "/rest/v1/" + table.toUtf8();
        QByteArrayList pairs;
        // Both sides are percent-encoded, so quotes, spaces, ';', '&' and '=' reach the server as
        // part of one key or value. "eq.x' or '1'='1" travels as "eq.x%27%20or%20%271%27%3D%271";
        // unencoded, a key such as "id=id or true;--" would be split at its '='.
        for (const auto &[key, value] : query)
            pairs.append(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
        if (!pairs.isEmpty())
            url += '?' + pairs.join('&');
        // The publishable key goes along as apikey on every request; the bearer token beside it is
        // what varies between callers.
        const QByteArray key = m_backend->publishableKey().toUtf8();
        Headers headers{{"apikey", key}, {"Authorization", "Bearer " + token}};
        // Follows the PostgREST convention: a read names its schema in Accept-Profile, a write in
        // Content-Profile. DELETE takes the write branch as well and so carries a Content-Type
        // even without a body.
        if (method == "GET")
            headers.append({QByteArrayLiteral("Accept-Profile"), QByteArrayLiteral("public")});
        else
            headers += Headers{{"Content-Profile", "public"}, {"Content-Type", "application/json"}};
        // Appended to the defaults, not merged with them, so a header given here with a name
        // already in the list would be sent twice.
        headers += extra;
        // StrictMode keeps QUrl from repairing an odd URL, so the server sees the encoding built
        // above.
        return httpCall(method, QUrl::fromEncoded(url, QUrl::StrictMode), headers, body);
    }

    // Everything a request might change, as one text to compare before and after.
    QString fingerprint()
    {
        // Casting a whole row to text makes a change in any column alter the hash, and ordering by
        // id keeps the hash independent of physical row order. The coalesce matters for an empty
        // table: string_agg then gives null, and null joined with || would turn the entire result
        // into null. auth.users contributes only its row count.
        const QJsonArray rows = m_backend->query(QStringLiteral(
            "select (select md5(coalesce(string_agg(t::text, '|' order by id), '')) from public.time_entries t) "
            "|| (select md5(coalesce(string_agg(p::text, '|' order by id), '')) from public.projects p) "
            "|| (select md5(coalesce(string_agg(c::text, '|' order by id), '')) from public.clients c) "
            "|| (select md5(coalesce(string_agg(f::text, '|' order by id), '')) from public.profiles f) "
            "|| (select count(*) from auth.users) as f"));
        // If the query fails, the database's error text is returned in place of a hash, so it
        // appears in the output of a comparison that fails.
        return rows.isEmpty() ? m_backend->lastError() : rows.first()[QLatin1String("f")].toString();
    }

    // Reads the stored row through the fixture, not through the API under test, so a write is
    // checked independently of its answer. Timestamps come back as PostgreSQL text such as
    // "2024-05-06 16:30:00+00", and the duration is cast to text as well. A missing row gives an
    // empty object, which deleteEntryById() uses as proof of deletion.
    QJsonObject entryRow(const QString &id)
    {
        const QJsonArray rows = m_backend->query(
            QStringLiteral("select start_time, end_time, duration_seconds::text, description from public.time_entries where id = $1"),
            {id});
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    // Parents go in before the rows that name them: users, then the profile and clients, then
    // projects, then entries. The statements run one by one and the first failure stops the rest.
    bool seed()
    {
        // Each statement gets its values through a single arg() call, which fills all placeholders
        // in one pass, so numbering is local to a statement: %1 is userA in the first and acme in
        // the clients insert. The bcrypt cost of 4 is the lowest that gen_salt accepts and keeps
        // seeding quick.
        const QStringList statements{
            QStringLiteral("insert into auth.users (id, email, encrypted_password) values "
                           "('%1', 'a@example.com', extensions.crypt('pass-a', extensions.gen_salt('bf', 4))), "
                           "('%2', 'b@example.com', extensions.crypt('pass-b', extensions.gen_salt('bf', 4)))")
                .arg(userA, userB),
            QStringLiteral("insert into public.profiles (id, default_rate) values ('%1', 85)").arg(userA),
            QStringLiteral("insert into public.clients (id, user_id, name, status) values "
                           "('%1', '%4', 'Acme', 'active'), ('%2', '%4', 'Birch', 'active'), ('%3', '%4', 'Aardvark', 'archived')")
                .arg(acme, birch, oldClient, userA),
            QStringLiteral("insert into public.projects (id, user_id, client_id, name, billable, rate, color, status, created_at) values "
                           "('%1', '%5', '%6', 'Website', true, 120, '#4f46e5', 'active', '2024-01-01Z'), "
                           "('%2', '%5', null, 'No client', false, null, 'teal', 'active', '2024-02-01Z'), "
                           "('%3', '%5', '%6', 'Inactive', true, 50, '#000000', 'inactive', '2024-03-01Z'), "
                           "('%4', '%5', '%7', 'Zero rate', true, 0, '#16a34a', 'active', '2024-04-01Z')")
                .arg(website, noClient, inactive, zeroRate, userA, acme, birch),
            QStringLiteral("insert into public.projects (id, user_id, name, rate, color) values ('%1', '%2', 'B project', 99, '#ff0000')")
                .arg(projectOfB, userB),
            QStringLiteral("insert into public.time_entries (id, user_id, project_id, description, start_time, end_time, duration_seconds) values "
                           "('%1', '%7', '%8', 'Website', '2024-05-06T09:00:00Z', '2024-05-06T10:00:00Z', 1800), "
                           "('%2', '%7', '%9', 'No client', '2024-05-05T22:00:00Z', '2024-05-06T01:30:00Z', 12600), "
                           "('%3', '%7', null, 'Unfiled', '2024-05-06T12:00:00Z', '2024-05-06T13:00:00Z', 3600), "
                           "('%4', '%7', '%8', 'Website', '2024-05-06T15:00:00Z', null, 0), "
                           "('%5', '%7', '%8', 'Website', '2024-05-05T08:00:00Z', null, 0), "
                           "('%6', '%7', '%8', 'Website', '2024-04-29T09:00:00Z', '2024-04-29T11:00:00Z', 7200)")
                .arg(morning, overnight, noon, runningLate, runningOld, lastWeek, userA, website, noClient),
            QStringLiteral("insert into public.time_entries (id, user_id, project_id, description, start_time, end_time, duration_seconds) values "
                           "('%1', '%2', '%3', 'B work', '2024-05-06T11:00:00Z', '2024-05-06T23:00:00Z', 43200)")
                .arg(entryOfB, userB, projectOfB),
        };
        // Stopping at the first error keeps the reported message the real cause, not a later
        // statement complaining about a missing parent row.
        for (const QString &sql : statements) {
            if (!m_backend->execute(sql)) {
                // QVERIFY(seed()) would only show that seed() returned false, so the database's
                // own message is printed here.
                qWarning("%s", qPrintable(m_backend->lastError()));
                return false;
            }
        }
        return true;
    }

private slots:
    // Qt Test calls this once before the other slots and skips them all if it fails. The order is
    // fixed: the cluster must be ready before seeding, and the users must be seeded before they
    // can sign in.
    void initTestCase()
    {
        m_backend = std::make_unique<LocalBackendFixture>();
        QVERIFY2(m_backend->isReady(), qPrintable(m_backend->errorString()));
        QVERIFY(seed());
        m_tokenA = m_backend->signIn(QStringLiteral("a@example.com"), QStringLiteral("pass-a"))
                       .value(QLatin1String("access_token")).toString().toUtf8();
        m_tokenB = m_backend->signIn(QStringLiteral("b@example.com"), QStringLiteral("pass-b"))
                       .value(QLatin1String("access_token")).toString().toUtf8();
        // A failed sign-in has no access_token, and the chain of conversions above turns that into
        // an empty string. Catching it here avoids a run of confusing 401 answers in every later
        // test.
        QVERIFY(!m_tokenA.isEmpty() && !m_tokenB.isEmpty());
    }

    // 1. getProjects
    void activeProjectsNewestFirstWithTheirClient()
    {
        // No user_id filter is sent: the token alone has to limit the answer to A's projects, so
        // B's project would show up here if it leaked.
        const HttpResult r = rest("GET", QStringLiteral("projects"),
                                  {{"select", projectSelect}, {"status", "eq.active"}, {"order", "created_at.desc"}}, m_tokenA);
        QCOMPARE(r.status, 200);
        const QJsonArray rows = r.json().array();
        // Creation dates are April, February and January. The inactive project from March would
        // come second if it were not filtered out.
        QCOMPARE(idsOf(rows), (QStringList{zeroRate, noClient, website}));
        QCOMPARE(keysOf(rows[0]), (QStringList{"billable", "client_id", "clients", "color", "id", "name", "rate"}));
        // The whole embedded object is compared, so a client column beyond id and name would fail
        // the test.
        QCOMPARE(rows[2]["clients"].toObject(), (QJsonObject{{"id", acme}, {"name", "Acme"}}));
        QCOMPARE(rows[2]["rate"].toDouble(), 120.0);
        // A project without a client must still be listed, with null in "clients". An embedding
        // that dropped unmatched parents would lose this row altogether.
        QVERIFY(rows[1]["clients"].isNull());
        QVERIFY(rows[1]["rate"].isNull());
        QCOMPARE(rows[0]["rate"].toDouble(), 0.0);
    }

    // 2. getClients
    void activeClientsByName()
    {
        const HttpResult r = rest("GET", QStringLiteral("clients"),
                                  {{"select", "id,name"}, {"status", "eq.active"}, {"order", "name.asc"}}, m_tokenA);
        QCOMPARE(r.status, 200);
        // Comparing the full array covers three things at once: name order, no extra columns, and
        // the absence of the archived client.
        QCOMPARE(r.json().array(), (QJsonArray{QJsonObject{{"id", acme}, {"name", "Acme"}},
                                               QJsonObject{{"id", birch}, {"name", "Birch"}}}));
    }

    // 3. getEntriesForDate
    void entriesOfADayWithTheOrFilter()
    {
        // Together the filters mean "overlaps the day": started no later than its end, and either
        // ended no earlier than its start or still running. The overnight entry began at 22:00 the
        // day before but ended at 01:30, so it belongs to the day.
        const HttpResult r = rest("GET", QStringLiteral("time_entries"),
                                  {{"select", entrySelect},
                                   {"user_id", "eq." + userA},
                                   {"start_time", "lte." + dayEnd},
                                   {"or", QStringLiteral("(end_time.gte.%1,end_time.is.null)").arg(dayStart)},
                                   {"order", "start_time.desc"}},
                                  m_tokenA);
        QCOMPARE(r.status, 200);
        const QJsonArray rows = r.json().array();
        // The last-week entry ended before the day; B's entry is B's.
        QCOMPARE(idsOf(rows), (QStringList{runningLate, noon, morning, overnight, runningOld}));
        const QJsonObject first = rows[0].toObject();
        // The "*" stands for the nine columns of time_entries, and the embedding adds "projects".
        // A new column in that table therefore has to be added to this list.
        QCOMPARE(keysOf(first), (QStringList{"billable", "created_at", "description", "duration_seconds", "end_time", "id",
                                             "project_id", "projects", "start_time", "user_id"}));
        QVERIFY(first["end_time"].isNull());
        QCOMPARE(instant(first["start_time"]), QDateTime(QDate(2024, 5, 6), QTime(15, 0), Qt::UTC));
        // The rate must be a JSON number: the string "120" would not compare equal to it.
        QCOMPARE(first["projects"].toObject(),
                 (QJsonObject{{"name", "Website"}, {"rate", 120}, {"color", "#4f46e5"}, {"clients", QJsonObject{{"name", "Acme"}}}}));
        QVERIFY(rows[1]["projects"].isNull());  // no project
        // The stored duration is passed through as it is, although this entry spans a full hour.
        QCOMPARE(rows[2]["duration_seconds"].toInt(), 1800);
        // The project exists but has no client, so the null sits one level down, inside the
        // project object, unlike the row without a project.
        QCOMPARE(rows[3]["projects"].toObject(),
                 (QJsonObject{{"name", "No client"}, {"rate", QJsonValue()}, {"color", "teal"}, {"clients", QJsonValue()}}));
    }

    // 4. getWeekHours and 5. getWeekEarnings: the same two filters on start_time, only the
    // columns asked for.
    void weekRowsCarryOnlyTheirColumns_data()
    {
        // Each case pairs a select list with the sorted keys it must produce. The embedded
        // projects(rate) appears under the key "projects", and nothing unrequested, such as id,
        // may come along.
        QTest::addColumn<QString>("select");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("hours") << "start_time,duration_seconds" << QStringList{"duration_seconds", "start_time"};
        QTest::newRow("earnings") << "duration_seconds,projects(rate)" << QStringList{"duration_seconds", "projects"};
    }

    void weekRowsCarryOnlyTheirColumns()
    {
        QFETCH(QString, select);
        QFETCH(QStringList, keys);
        // start_time is given twice and both conditions must hold. If a later parameter replaced
        // an earlier one, only the upper bound would remain and the entries from before the week
        // would be counted.
        const HttpResult r = rest("GET", QStringLiteral("time_entries"),
                                  {{"select", select}, {"user_id", "eq." + userA}, {"start_time", "gte." + dayStart},
                                   {"start_time", "lte." + weekEnd}},
                                  m_tokenA);
        QCOMPARE(r.status, 200);
        const QJsonArray rows = r.json().array();
        QCOMPARE(rows.size(), 3);  // morning, noon, running since 15:00; the overnight one began the day before
        int total = 0;
        for (const QJsonValue &row : rows) {
            QCOMPARE(keysOf(row), keys);
            total += row["duration_seconds"].toInt();
        }
        // The request names no order, so the rows are checked by their sum. The total of 5400
        // again uses the stored 1800 s of the morning entry, and the running entry adds 0.
        QCOMPARE(total, 1800 + 3600 + 0);
        // Only the earnings case has projects to look at.
        if (keys.contains("projects")) {
            // Rates are collected as text so that an entry without a project stays distinct from
            // one with a rate of 0, then sorted because the answer has no fixed order. Morning and
            // runningLate give "120" each and noon gives "null", which sorts after digits.
            QStringList rates;
            for (const QJsonValue &row : rows)
                rates.append(row["projects"].isNull() ? "null" : QString::number(row["projects"]["rate"].toDouble()));
            rates.sort();
            QCOMPARE(rates, (QStringList{"120", "120", "null"}));
        }
    }

    // 6. startEntry
    void startEntryReturnsTheNewRunningRow()
    {
        // The body leaves out end_time and duration_seconds. The checks below expect null and 0
        // for them, which is what makes the new row a running entry.
        const QJsonObject body{{"user_id", userA}, {"project_id", website}, {"description", "Website"},
                               {"start_time", "2024-05-07T08:00:00.000Z"}, {"billable", true}};
        // Prefer asks for the new row in the answer and Accept asks for it as a bare object. The
        // select shapes the returned row, so the embedded project and client are available right
        // after the insert.
        const HttpResult r = rest("POST", QStringLiteral("time_entries"), {{"select", entrySelect}}, m_tokenA,
                                  QJsonDocument(body).toJson(),
                                  {{"Prefer", "return=representation"}, {"Accept", objectType}});
        QCOMPARE(r.status, 201);
        // Only the start is compared, which leaves room for a parameter such as a charset after
        // the type.
        QVERIFY(r.header("Content-Type").startsWith(objectType));
        const QJsonObject row = r.json().object();
        QVERIFY(row["end_time"].isNull());
        QCOMPARE(row["duration_seconds"].toInt(), 0);
        QCOMPARE(row["user_id"].toString(), userA);
        QCOMPARE(row["billable"].toBool(), true);
        QCOMPARE(row["projects"]["clients"]["name"].toString(), QStringLiteral("Acme"));
        // Looks the row up in the table by the id from the answer, so an answer describing a row
        // that was never stored would fail.
        const QJsonObject stored = entryRow(row["id"].toString());
        QCOMPARE(stored["description"].toString(), QStringLiteral("Website"));
        QVERIFY(stored["end_time"].isNull());
        // Left in place, this entry would be the latest running one and a third open one, which
        // would break the expectations of singleEntryReads() and objectHeader().
        QVERIFY(m_backend->execute(QStringLiteral("delete from public.time_entries where id = $1"), {row["id"].toString()}));
    }

    // 7. stopEntry (its read, then its write), 8. resumeEntry, 9. resetEntryStart,
    // 12. updateEntry: PATCH by id without a returned row.
    void entryWritesById_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QJsonObject>("expected");  // stored columns after the write, as text
        // The row starts at 15:00, so an end at 16:30 makes 90 minutes, or 5400 s. The end sent
        // with "Z" is read back from the table in PostgreSQL's own text form.
        QTest::newRow("stop") << QJsonObject{{"end_time", "2024-05-06T16:30:00.000Z"}, {"duration_seconds", 5400}}
                              << QJsonObject{{"end_time", "2024-05-06 16:30:00+00"}, {"duration_seconds", "5400"}};
        // An explicit JSON null is a value to store, not a missing field: end_time must be null
        // afterwards while the accumulated 5400 s are kept.
        QTest::newRow("resume") << QJsonObject{{"end_time", QJsonValue()}, {"duration_seconds", 5400}}
                                << QJsonObject{{"end_time", QJsonValue()}, {"duration_seconds", "5400"}};
        QTest::newRow("reset start") << QJsonObject{{"start_time", "2024-05-06T17:00:00.000Z"}, {"duration_seconds", 0}}
                                     << QJsonObject{{"start_time", "2024-05-06 17:00:00+00"}, {"duration_seconds", "0"}};
        QTest::newRow("update") << QJsonObject{{"duration_seconds", 4321}} << QJsonObject{{"duration_seconds", "4321"}};
    }

    void entryWritesById()
    {
        QFETCH(QJsonObject, body);
        QFETCH(QJsonObject, expected);
        // Every case gets its own running entry starting at 15:00, so no case sees what the
        // previous one wrote and the seeded entries stay untouched.
        QVERIFY(m_backend->execute(QStringLiteral("insert into public.time_entries (id, user_id, project_id, start_time) "
                                                  "values ('e0000000-0000-4000-8000-0000000000f1', $1, $2, '2024-05-06T15:00:00Z')"),
                                   {userA, website}));
        const QString id = QStringLiteral("e0000000-0000-4000-8000-0000000000f1");
        // The stop's read of the start: an array of at most one row.
        const HttpResult read = rest("GET", QStringLiteral("time_entries"), {{"select", "start_time"}, {"id", "eq." + id}}, m_tokenA);
        QCOMPARE(read.status, 200);
        QCOMPARE(read.json().array().size(), 1);
        QCOMPARE(keysOf(read.json().array()[0]), QStringList{"start_time"});

        // Without a Prefer header a successful PATCH answers 204 with an empty body, so the effect
        // can only be seen by reading the row afterwards.
        const HttpResult r = rest("PATCH", QStringLiteral("time_entries"), {{"id", "eq." + id}}, m_tokenA, QJsonDocument(body).toJson());
        QCOMPARE(r.status, 204);
        QVERIFY(r.body.isEmpty());
        const QJsonObject stored = entryRow(id);
        // Only the columns listed for the case are compared. A name that entryRow() does not
        // select gives an undefined value and fails, so a new expected column must be added to its
        // query first.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(stored[it.key()], it.value());
        // The next case inserts the same id again, so the row has to go first.
        QVERIFY(m_backend->execute(QStringLiteral("delete from public.time_entries where id = $1"), {id}));
    }

    // A write may ask for its row back, as an object.
    void updateReturnsItsRowWhenAsked()
    {
        // The select next to the id filter shapes the returned row and does not limit the update.
        // Asking for the row back also turns the usual 204 into a 200.
        const HttpResult r = rest("PATCH", QStringLiteral("time_entries"), {{"select", entrySelect}, {"id", "eq." + noon}}, m_tokenA,
                                  "{\"description\": \"Renamed\"}",
                                  {{"Prefer", "return=representation"}, {"Accept", objectType}});
        QCOMPARE(r.status, 200);
        const QJsonObject row = r.json().object();
        QCOMPARE(row["id"].toString(), noon);
        QCOMPARE(row["description"].toString(), QStringLiteral("Renamed"));
        // The noon entry has no project, so the key must be present and hold null.
        QVERIFY(row.contains("projects") && row["projects"].isNull());
        QCOMPARE(entryRow(noon)["description"].toString(), QStringLiteral("Renamed"));
        // Restores the seeded description so that the noon entry is the same for the tests that
        // follow.
        QVERIFY(m_backend->execute(QStringLiteral("update public.time_entries set description = 'Unfiled' where id = $1"), {noon}));
    }

    // Stopping or deleting an entry that is already gone answers as usual and changes nothing.
    void writesToAMissingEntryChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("stop") << QByteArray("PATCH") << QByteArray("{\"end_time\": \"2024-05-06T10:00:00.000Z\", \"duration_seconds\": 60}");
        QTest::newRow("delete") << QByteArray("DELETE") << QByteArray();
    }

    void writesToAMissingEntryChangeNothing()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        const QString before = fingerprint();
        // The id is a well-formed uuid that no seeded row has, so the request itself is valid and
        // simply matches nothing.
        const HttpResult r = rest(method, QStringLiteral("time_entries"), {{"id", "eq.e0000000-0000-4000-8000-00000000dead"}},
                                  m_tokenA, body);
        // Matching no row is not an error for a plain write. Only a request with the object header
        // turns it into a 406.
        QCOMPARE(r.status, 204);
        QCOMPARE(fingerprint(), before);
    }

    // 10. addManualEntry: no row returned.
    void manualEntryIsInsertedWithoutAnswer()
    {
        const QJsonObject body{{"user_id", userA}, {"project_id", noClient}, {"description", "Manual"},
                               {"start_time", "2024-05-08T07:00:00.000Z"}, {"end_time", "2024-05-08T08:30:00.000Z"},
                               {"duration_seconds", 5400}, {"billable", true}};
        // Neither a select nor a Prefer header is sent, so the answer is a 201 with no body and no
        // hint of the new id.
        const HttpResult r = rest("POST", QStringLiteral("time_entries"), {}, m_tokenA, QJsonDocument(body).toJson());
        QCOMPARE(r.status, 201);
        QVERIFY(r.body.isEmpty());
        // Since no id came back, the row is found by its description, which no seeded entry uses.
        // The size check also catches a double insert.
        const QJsonArray rows = m_backend->query(
            QStringLiteral("select id, end_time, duration_seconds::text from public.time_entries where description = 'Manual'"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]["end_time"].toString(), QStringLiteral("2024-05-08 08:30:00+00"));
        QCOMPARE(rows[0]["duration_seconds"].toString(), QStringLiteral("5400"));
        QVERIFY(m_backend->execute(QStringLiteral("delete from public.time_entries where description = 'Manual'")));
    }

    // 11. deleteEntry
    void deleteEntryById()
    {
        // The entry is created for this test only, so the seeded ones survive. It has no project
        // and no end, which does not matter for a delete by id.
        QVERIFY(m_backend->execute(QStringLiteral("insert into public.time_entries (id, user_id, start_time) "
                                                  "values ('e0000000-0000-4000-8000-0000000000f2', $1, now())"), {userA}));
        const HttpResult r = rest("DELETE", QStringLiteral("time_entries"), {{"id", "eq.e0000000-0000-4000-8000-0000000000f2"}}, m_tokenA);
        QCOMPARE(r.status, 204);
        QVERIFY(entryRow(QStringLiteral("e0000000-0000-4000-8000-0000000000f2")).isEmpty());
    }

    // 13. createProject
    void createProjectReturnsItsRow_data()
    {
        // QJsonValue columns let one test body handle both cases: an id string with a client
        // object, or null for both.
        QTest::addColumn<QJsonValue>("clientId");
        QTest::addColumn<QJsonValue>("clients");
        QTest::newRow("with a client") << QJsonValue(birch) << QJsonValue(QJsonObject{{"id", birch}, {"name", "Birch"}});
        QTest::newRow("without a client") << QJsonValue() << QJsonValue();
    }

    void createProjectReturnsItsRow()
    {
        QFETCH(QJsonValue, clientId);
        QFETCH(QJsonValue, clients);
        // Sends more columns than projectSelect returns, such as budget_hours and due_date, so the
        // key check below proves that the answer follows the select and not the body. In the
        // second case client_id is sent as an explicit null.
        const QJsonObject body{{"user_id", userA}, {"name", "New site"}, {"client_id", clientId}, {"billable", true},
                               {"rate", 95.5}, {"budget_hours", 40}, {"due_date", "2024-06-30"}, {"priority", "P3"},
                               {"progress", "not_started"}, {"color", "#123456"}, {"notes", QJsonValue()}, {"status", "active"}};
        const HttpResult r = rest("POST", QStringLiteral("projects"), {{"select", projectSelect}}, m_tokenA,
                                  QJsonDocument(body).toJson(), {{"Prefer", "return=representation"}, {"Accept", objectType}});
        QCOMPARE(r.status, 201);
        const QJsonObject row = r.json().object();
        QCOMPARE(keysOf(row), (QStringList{"billable", "client_id", "clients", "color", "id", "name", "rate"}));
        QCOMPARE(row["name"].toString(), QStringLiteral("New site"));
        QCOMPARE(row["rate"].toDouble(), 95.5);
        QCOMPARE(row["client_id"], clientId);
        QCOMPARE(row["clients"], clients);
        // The new project is active, so it would otherwise join A's active project list. The id
        // comes from the answer because the server chose it.
        QVERIFY(m_backend->execute(QStringLiteral("delete from public.projects where id = $1"), {row["id"].toString()}));
    }

    // 14. getUserDefaultRate
    void defaultRate_data()
    {
        QTest::addColumn<bool>("asA");
        QTest::addColumn<QJsonArray>("expected");
        QTest::newRow("with a profile") << true << QJsonArray{QJsonObject{{"default_rate", 85}}};
        // B has no profile row. That must read as 200 with an empty array, not as an error.
        QTest::newRow("without a profile") << false << QJsonArray();
    }

    void defaultRate()
    {
        QFETCH(bool, asA);
        QFETCH(QJsonArray, expected);
        // The flag switches the id filter and the token together, so each user asks for their own
        // profile.
        const HttpResult r = rest("GET", QStringLiteral("profiles"), {{"select", "default_rate"}, {"id", "eq." + (asA ? userA : userB)}},
                                  asA ? m_tokenA : m_tokenB);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().array(), expected);
    }

    // 15. getLastStoppedEntry and 16. getRunningEntry
    void singleEntryReads_data()
    {
        QTest::addColumn<QString>("endFilter");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("expected");
        // Of A's finished entries, noon ended last, at 13:00, ahead of morning at 10:00 and
        // overnight at 01:30.
        QTest::newRow("last stopped") << "not.is.null" << "end_time.desc" << noon;
        // Two entries are running. The one from 15:00 wins over the one begun at 08:00 the day
        // before.
        QTest::newRow("running, the one started last") << "is.null" << "start_time.desc" << runningLate;
    }

    void singleEntryReads()
    {
        QFETCH(QString, endFilter);
        QFETCH(QString, order);
        QFETCH(QString, expected);
        // Limit 1 applies after sorting, so it picks the newest match. Without the object header
        // the answer is still an array, here with one element.
        const HttpResult r = rest("GET", QStringLiteral("time_entries"),
                                  {{"select", entrySelect}, {"user_id", "eq." + userA}, {"end_time", endFilter},
                                   {"order", order}, {"limit", "1"}},
                                  m_tokenA);
        QCOMPARE(r.status, 200);
        QCOMPARE(idsOf(r.json().array()), QStringList{expected});
    }

    // The object header: exactly one row gives the object, none or several 406.
    void objectHeader_data()
    {
        QTest::addColumn<QString>("filterColumn");
        QTest::addColumn<QString>("filterValue");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("details");
        QTest::newRow("one row") << "id" << "eq." + morning << 200 << QString();
        QTest::newRow("no row") << "id" << "eq.e0000000-0000-4000-8000-00000000dead" << 406 << "The result contains 0 rows";
        // Counts A's two running entries, so any test that leaves another open entry behind would
        // change the number in this message.
        QTest::newRow("two rows") << "end_time" << "is.null" << 406 << "The result contains 2 rows";
    }

    void objectHeader()
    {
        QFETCH(QString, filterColumn);
        QFETCH(QString, filterValue);
        QFETCH(int, status);
        QFETCH(QString, details);
        const HttpResult r = rest("GET", QStringLiteral("time_entries"), {{"select", "id"}, {filterColumn, filterValue}},
                                  m_tokenA, {}, {{"Accept", objectType}});
        QCOMPARE(r.status, status);
        // A 406 carries an error object instead of a row. Its code is the same for none and for
        // several, so the row count in "details" is what tells the two apart.
        if (status == 200) {
            QCOMPARE(r.json().object(), (QJsonObject{{"id", morning}}));
        } else {
            QCOMPARE(r.json().object()["code"].toString(), QStringLiteral("PGRST116"));
            QCOMPARE(r.json().object()["details"].toString(), details);
        }
    }

    void writeThatMissesTheSingleRowChangesNothing()
    {
        const QString before = fingerprint();
        // The filter matches all six of A's entries while the header demands one. The number of
        // rows is known only once the update has matched them, so the refusal must also leave no
        // change behind, which the fingerprint confirms.
        const HttpResult r = rest("PATCH", QStringLiteral("time_entries"), {{"user_id", "eq." + userA}}, m_tokenA,
                                  "{\"duration_seconds\": 1}", {{"Prefer", "return=representation"}, {"Accept", objectType}});
        QCOMPARE(r.status, 406);
        QCOMPARE(fingerprint(), before);
    }

    void usersSeeOnlyTheirOwnRows_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<Query>("query");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("B lists entries") << "time_entries" << Query{{"select", "id"}} << QStringList{entryOfB};
        // Asking for another user's rows is not refused: they are invisible, so the answer is 200
        // with an empty array, the same as for rows that do not exist.
        QTest::newRow("B asks for A's entries") << "time_entries" << Query{{"select", "id"}, {"user_id", "eq." + userA}} << QStringList{};
        QTest::newRow("B asks for A's entry by id") << "time_entries" << Query{{"select", "id"}, {"id", "eq." + morning}} << QStringList{};
        QTest::newRow("B lists projects") << "projects" << Query{{"select", "id"}} << QStringList{projectOfB};
        QTest::newRow("B lists clients") << "clients" << Query{{"select", "id"}} << QStringList{};
        QTest::newRow("B reads A's profile") << "profiles" << Query{{"select", "id"}, {"id", "eq." + userA}} << QStringList{};
    }

    void usersSeeOnlyTheirOwnRows()
    {
        QFETCH(QString, table);
        QFETCH(Query, query);
        QFETCH(QStringList, ids);
        // Always uses B's token. The first, fourth and fifth cases send no filter at all, so only
        // the token keeps A's rows out.
        const HttpResult r = rest("GET", table, query, m_tokenB);
        QCOMPARE(r.status, 200);
        QCOMPARE(idsOf(r.json().array()), ids);
    }

    void usersCannotChangeOthersRows_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("table");
        QTest::addColumn<Query>("query");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // A's entry is invisible to B, so the update matches nothing and answers 204, just as for
        // a missing id. The status alone cannot show that the row survived, so the fingerprint
        // comparison carries this case.
        QTest::newRow("update A's entry") << QByteArray("PATCH") << "time_entries" << Query{{"id", "eq." + morning}}
                                          << QByteArray("{\"duration_seconds\": 1}") << 204;
        QTest::newRow("delete A's entry") << QByteArray("DELETE") << "time_entries" << Query{{"id", "eq." + morning}}
                                          << QByteArray() << 204;
        // Names A's website project by id, so this is the same hidden-row case on a second table.
        QTest::newRow("delete everything visible") << QByteArray("DELETE") << "projects" << Query{{"id", "eq." + website}}
                                                   << QByteArray() << 204;
        QTest::newRow("insert an entry for A") << QByteArray("POST") << "time_entries" << Query{}
                                               << QJsonDocument(QJsonObject{{"user_id", userA}, {"start_time", dayStart}}).toJson() << 403;
        // B is named as the owner here, so the user_id is in order and the refusal must come from
        // the project belonging to A.
        QTest::newRow("attach an entry to A's project")
            << QByteArray("POST") << "time_entries" << Query{}
            << QJsonDocument(QJsonObject{{"user_id", userB}, {"project_id", website}, {"start_time", dayStart}}).toJson() << 403;
        // B can see and change this entry, so the filter does match. What must be refused is the
        // new owner in the body.
        QTest::newRow("move own entry to A") << QByteArray("PATCH") << "time_entries" << Query{{"id", "eq." + entryOfB}}
                                             << QJsonDocument(QJsonObject{{"user_id", userA}}).toJson() << 403;
        // A already has a profile with a rate of 85, which must still be there afterwards.
        QTest::newRow("write A's profile") << QByteArray("POST") << "profiles" << Query{}
                                           << QJsonDocument(QJsonObject{{"id", userA}, {"default_rate", 1}}).toJson() << 403;
    }

    void usersCannotChangeOthersRows()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, table);
        QFETCH(Query, query);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Taken before the request and compared at the end. The fingerprint covers both users'
        // rows, so it also notices a change to B's own data, as in the case that tries to give an
        // entry away.
        const QString before = fingerprint();
        const HttpResult r = rest(method, table, query, m_tokenB, body);
        QCOMPARE(r.status, status);
        // 42501 is PostgreSQL's code for insufficient privilege. It shows that the refusal was
        // about permission and not about a malformed body.
        if (status == 403)
            QCOMPARE(r.json().object()["code"].toString(), QStringLiteral("42501"));
        QCOMPARE(fingerprint(), before);
    }

    void publishableKeyAloneReachesNoRows()
    {
        // The publishable key also serves as the bearer token here, so the request names no user.
        // It must get a 401, not a 200 with an empty list.
        const HttpResult r = rest("GET", QStringLiteral("time_entries"), {{"select", "id"}}, m_backend->publishableKey().toUtf8());
        QCOMPARE(r.status, 401);
        QCOMPARE(r.json().object()["code"].toString(), QStringLiteral("42501"));
    }

    // Both cases expect PGRST301, which sets a token that cannot be accepted apart from the 42501
    // given to the publishable key alone.
    void badTokensAreRefused_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QString>("code");
        QTest::newRow("garbage") << QByteArray("not.a.token") << "PGRST301";
        QTest::newRow("unsigned") << QByteArray("eyJhbGciOiJub25lIn0.eyJzdWIiOiJ4Iiwicm9sZSI6ImF1dGhlbnRpY2F0ZWQiLCJleHAiOjk5OTk5OTk5OTl9.") << "PGRST301";
    }

    void badTokensAreRefused()
    {
        QFETCH(QByteArray, token);
        QFETCH(QString, code);
        const HttpResult r = rest("GET", QStringLiteral("time_entries"), {{"select", "id"}}, token);
        QCOMPARE(r.status, 401);
        QCOMPARE(r.json().object()["code"].toString(), code);
    }

    // A filter value is data, never SQL: it just matches nothing.
    void filterValuesAreData()
    {
        // The whole text after "eq." is compared with the description column, quotes included.
        // Pasted into the SQL instead, the '1'='1' part would be true for every row and the answer
        // would not be empty.
        const HttpResult r = rest("GET", QStringLiteral("time_entries"),
                                  {{"select", "id"}, {"description", "eq.x' or '1'='1"}}, m_tokenA);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().array(), QJsonArray());
    }

    // The cases go through the parts of a request that name or shape something: select, filter
    // column and operator, or, order, limit, and the keys of a JSON body. Many of them carry a
    // statement that would visibly change a table if it ran.
    void injectionAttemptsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("table");
        QTest::addColumn<Query>("query");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("select: statement") << QByteArray("GET") << "time_entries" << Query{{"select", "id;drop table time_entries"}} << QByteArray();
        QTest::newRow("select: sub-query") << QByteArray("GET") << "time_entries" << Query{{"select", "id,(select 1)"}} << QByteArray();
        // Has the same name-and-parentheses shape as an embedding such as projects(name), so it
        // must be turned down although the punctuation looks valid.
        QTest::newRow("select: function") << QByteArray("GET") << "time_entries" << Query{{"select", "pg_sleep(5)"}} << QByteArray();
        QTest::newRow("select: quoted name") << QByteArray("GET") << "time_entries" << Query{{"select", "\"id\" from auth.users --"}} << QByteArray();
        // Plain casts are not part of the accepted select syntax here, even where they could do no
        // damage.
        QTest::newRow("select: cast") << QByteArray("GET") << "time_entries" << Query{{"select", "id::text"}} << QByteArray();
        QTest::newRow("select: comment") << QByteArray("GET") << "time_entries" << Query{{"select", "id--"}} << QByteArray();
        QTest::newRow("select: embedded statement") << QByteArray("GET") << "time_entries" << Query{{"select", "projects(name;delete from projects)"}} << QByteArray();
        QTest::newRow("filter: column") << QByteArray("GET") << "time_entries" << Query{{"id;delete from time_entries", "eq.1"}} << QByteArray();
        QTest::newRow("filter: operator") << QByteArray("GET") << "time_entries" << Query{{"id", "eq;delete.1"}} << QByteArray();
        // Contains no SQL at all: an operator the backend does not support is also answered with
        // 400 and not ignored, which would return unfiltered rows.
        QTest::newRow("filter: unknown operator") << QByteArray("GET") << "time_entries" << Query{{"description", "like.*"}} << QByteArray();
        QTest::newRow("filter: is with SQL") << QByteArray("GET") << "time_entries" << Query{{"end_time", "is.null or true"}} << QByteArray();
        // The same quote trick as in filterValuesAreData(), but against a uuid column. There the
        // text is a legal value that matches nothing; here it is not a uuid, so the answer is 400.
        QTest::newRow("filter: bad uuid") << QByteArray("GET") << "time_entries" << Query{{"id", "eq.1' or '1'='1"}} << QByteArray();
        // The part inside the first parentheses is valid, so the text after the closing one has to
        // be noticed.
        QTest::newRow("or: trailing SQL") << QByteArray("GET") << "time_entries" << Query{{"or", "(end_time.is.null)or(1=1)"}} << QByteArray();
        // Groups nested inside "or" are not accepted, only a flat list of conditions.
        QTest::newRow("or: nested tree") << QByteArray("GET") << "time_entries" << Query{{"or", "(and(id.is.null),end_time.is.null)"}} << QByteArray();
        QTest::newRow("or: column") << QByteArray("GET") << "time_entries" << Query{{"or", "(1=1.is.null)"}} << QByteArray();
        QTest::newRow("order: statement") << QByteArray("GET") << "time_entries" << Query{{"order", "start_time;drop table time_entries"}} << QByteArray();
        QTest::newRow("order: expression") << QByteArray("GET") << "time_entries" << Query{{"order", "random()"}} << QByteArray();
        QTest::newRow("order: direction") << QByteArray("GET") << "time_entries" << Query{{"order", "start_time.desc;select 1"}} << QByteArray();
        QTest::newRow("order: second term") << QByteArray("GET") << "time_entries" << Query{{"order", "start_time,(select 1)"}} << QByteArray();
        QTest::newRow("limit: statement") << QByteArray("GET") << "time_entries" << Query{{"limit", "1;delete from time_entries"}} << QByteArray();
        QTest::newRow("limit: negative") << QByteArray("GET") << "time_entries" << Query{{"limit", "-1"}} << QByteArray();
        // A delete whose filter was dropped or pasted in as SQL would hit every visible row. The
        // '=' inside the key arrives intact because rest() encodes it.
        QTest::newRow("delete: filter column") << QByteArray("DELETE") << "time_entries" << Query{{"id=id or true;--", "is.null"}} << QByteArray();
        QTest::newRow("delete: or") << QByteArray("DELETE") << "time_entries" << Query{{"or", "(id.is.null,true)"}} << QByteArray();
        // Keys of the body become column names in the update, so they need the same checking as
        // the names in the URL.
        QTest::newRow("update: body column") << QByteArray("PATCH") << "time_entries" << Query{{"id", "eq." + morning}}
                                             << QByteArray("{\"duration_seconds = 0, user_id = user_id; --\": 1}");
        // The update itself is valid and only the select is bad, so it has to be rejected without
        // the duration being written.
        QTest::newRow("update: select") << QByteArray("PATCH") << "time_entries" << Query{{"select", "*;drop table time_entries"}, {"id", "eq." + morning}}
                                        << QByteArray("{\"duration_seconds\": 1}");
        QTest::newRow("insert: body column") << QByteArray("POST") << "time_entries" << Query{}
                                             << QByteArray("{\"start_time) values (now()); drop table time_entries; --\": 1}");
        // With no columns there is nothing to put after SET, so an empty object is an error, not
        // an update that does nothing.
        QTest::newRow("update: nothing to set") << QByteArray("PATCH") << "time_entries" << Query{{"id", "eq." + morning}} << QByteArray("{}");
        QTest::newRow("update: array") << QByteArray("PATCH") << "time_entries" << Query{{"id", "eq." + morning}}
                                       << QByteArray("[{\"duration_seconds\": 1}]");
        // Rows inserted together must all have the same keys. Here one has only description and
        // the other only billable.
        QTest::newRow("insert: mixed keys") << QByteArray("POST") << "time_entries" << Query{}
                                            << QByteArray("[{\"description\": \"a\"}, {\"billable\": true}]");
        QTest::newRow("insert: not JSON") << QByteArray("POST") << "time_entries" << Query{} << QByteArray("'); drop table time_entries; --");
    }

    void injectionAttemptsAreRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, table);
        QFETCH(Query, query);
        QFETCH(QByteArray, body);
        const QString before = fingerprint();
        // Sent with A's token, because A owns the seeded rows that the attempts aim at. A refusal
        // therefore cannot be put down to missing rights.
        const HttpResult r = rest(method, table, query, m_tokenA, body);
        QCOMPARE(r.status, 400);
        const QJsonObject error = r.json().object();
        QVERIFY(!error["code"].toString().isEmpty());
        QVERIFY(!error["message"].toString().isEmpty());
        // All four fields of a PostgREST error must be present. Details and hint may be null, so
        // only their keys are checked, while code and message need text.
        QVERIFY(error.contains("details") && error.contains("hint"));
        QCOMPARE(fingerprint(), before);
    }

    // Text PostgreSQL cannot hold, text longer than its column allows and requests over the
    // item limits are refused with the code that says why, and write nothing.
    void unstorableOrOversizedIsRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("table");
        QTest::addColumn<Query>("query");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        const auto json = [](const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
        const Query byId{{"id", "eq." + morning}};
        // Built from a count and a character, since a NUL inside an ordinary string literal would
        // be taken as its end.
        const QString nul(1, QChar(0));
        Query parameters{{"select", "id"}};
        // One select plus 1000 filters makes 1001 parameters. Each filter is valid and true for
        // every row, so only the number of them can be the reason for the refusal.
        for (int i = 0; i < 1000; ++i)
            parameters.append({QStringLiteral("id"), QStringLiteral("not.is.null")});
        QTest::newRow("NUL escaped in a JSON string") << QByteArray("PATCH") << "time_entries" << byId
                                                      << json({{"description", "a" + nul + "b"}}) << "22P05";
        // The length 22 is given explicitly because the array would otherwise end at the NUL byte.
        // The raw byte makes the body itself bad text, hence a different code from the escaped
        // form.
        QTest::newRow("NUL byte in a JSON string") << QByteArray("PATCH") << "time_entries" << byId
                                                   << QByteArray("{\"description\": \"a\0b\"}", 22) << "22021";
        QTest::newRow("NUL in an inserted row") << QByteArray("POST") << "clients" << Query{}
                                                << json({{"name", "Acme" + nul}}) << "22P05";
        // One character over the limit of 200. 22001 is PostgreSQL's code for text too long for
        // its column, so the name must be refused and not cut short.
        QTest::newRow("client name over 200 characters") << QByteArray("POST") << "clients" << Query{}
                                                         << json({{"name", QString(201, u'n')}}) << "22001";
        QTest::newRow("project name over 200 characters") << QByteArray("POST") << "projects" << Query{}
                                                          << json({{"name", QString(201, u'n')}}) << "22001";
        QTest::newRow("notes over 10,000 characters") << QByteArray("POST") << "projects" << Query{}
                                                      << json({{"name", "Notes"}, {"notes", QString(10001, u'n')}}) << "22001";
        QTest::newRow("description over 10,000 characters") << QByteArray("PATCH") << "time_entries" << byId
                                                             << json({{"description", QString(10001, u'd')}}) << "22001";
        QTest::newRow("1,001 parameters") << QByteArray("GET") << "time_entries" << parameters << QByteArray() << "PGRST100";
        // A single parameter this time, so the limit on parameters is not what stops it: the items
        // inside the select are counted separately.
        QTest::newRow("1,001 select items") << QByteArray("GET") << "time_entries"
                                            << Query{{"select", QStringList(1001, QStringLiteral("id")).join(u',')}}
                                            << QByteArray() << "PGRST100";
        QTest::newRow("1,001 filters in or") << QByteArray("GET") << "time_entries"
                                             << Query{{"or", "(" + QStringList(1001, QStringLiteral("id.is.null")).join(u',') + ")"}}
                                             << QByteArray() << "PGRST100";
    }

    void unstorableOrOversizedIsRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, table);
        QFETCH(Query, query);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        const QString before = fingerprint();
        const HttpResult r = rest(method, table, query, m_tokenA, body);
        QCOMPARE(r.status, 400);
        // The status is 400 in every case, so the code is what proves that the request failed for
        // the intended reason.
        QCOMPARE(r.json().object()["code"].toString(), code);
        QCOMPARE(fingerprint(), before);
    }

    // The counterpart of the refusals above: a request exactly at each limit must work, so a check
    // that is off by one fails in one test or the other.
    void limitsAdmitTheirMaximum()
    {
        const HttpResult longest = rest("PATCH", QStringLiteral("time_entries"), {{"id", "eq." + morning}}, m_tokenA,
                                        QJsonDocument(QJsonObject{{"description", QString(10000, u'd')}}).toJson());
        QCOMPARE(longest.status, 204);
        // The length is read from the table, because a description cut short on the way would
        // still have answered 204.
        QCOMPARE(entryRow(morning)["description"].toString().size(), 10000);
        // Puts the seeded description back, since the morning entry is shared with other tests.
        QVERIFY(m_backend->execute(QStringLiteral("update public.time_entries set description = 'Website' where id = $1"), {morning}));

        Query parameters{{"select", "id"}};
        // Starting at 1 gives 999 filters, which together with the select make exactly 1000
        // parameters. They all repeat the same condition, so the noon entry still matches.
        for (int i = 1; i < 1000; ++i)
            parameters.append({QStringLiteral("id"), QStringLiteral("eq.") + noon});
        const HttpResult most = rest("GET", QStringLiteral("time_entries"), parameters, m_tokenA);
        QCOMPARE(most.status, 200);
        QCOMPARE(idsOf(most.json().array()), QStringList{noon});

        // Uses 1000 select items and 1000 conditions at once. An id is never null, so the first
        // 999 conditions match nothing and only the last one finds noon. Standing at the end, it
        // would be lost if the list were cut off.
        const Query widest{{"select", QStringList(1000, QStringLiteral("id")).join(u',')},
                           {"or", "(" + QStringList(999, QStringLiteral("id.is.null")).join(u',') + ",id.eq." + noon + ")"}};
        const HttpResult wide = rest("GET", QStringLiteral("time_entries"), widest, m_tokenA);
        QCOMPARE(wide.status, 200);
        QCOMPARE(idsOf(wide.json().array()), QStringList{noon});
    }

    void unknownTableIsNotFound_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("no such table") << "invoices";
        // The whole text is taken as the name of a table in the public schema, so the dot must not
        // lead into another schema.
        QTest::newRow("auth schema") << "auth.users";
        QTest::newRow("catalog") << "pg_user";
        // Already encoded, and rest() leaves table names alone, so the slashes arrive as %2F. The
        // text must be treated as one unknown table name and not climb to another endpoint.
        QTest::newRow("climbing path") << "..%2Fauth%2Fv1%2Fuser";
    }

    void unknownTableIsNotFound()
    {
        QFETCH(QString, table);
        // Sent with a valid token, so the 404 comes from the name and not from a failed sign-in.
        const HttpResult r = rest("GET", table, {{"select", "*"}}, m_tokenA);
        QCOMPARE(r.status, 404);
        QCOMPARE(r.json().object()["code"].toString(), QStringLiteral("PGRST205"));
    }
};

// Runs the tests on a QCoreApplication, which gives Qt an event loop without needing a display.
// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(DataApiTest)
#include "test_data_api.moc"
