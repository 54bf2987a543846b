// The data operations against the local backend on a throwaway PostgreSQL: every write is read
// back as the database holds it, every read returns what the database holds.

#include "backend_client.h"
#include "backend_data_access.h"
#include "instant.h"
#include "local_backend_fixture.h"
#include "test_clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QTest>
#include <QUuid>

using namespace tallyfern;
using tallyfern::test::LocalBackendFixture;
using tallyfern::test::TestClock;

namespace {

// Expected instants are written as Berlin wall time. In May the zone is two hours ahead of UTC, so
// 09:00 here is 07:00 in the database's UTC terms.
const QTimeZone kBerlin("Europe/Berlin");

qint64 berlin(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), kBerlin).toMSecsSinceEpoch();
}

// An instant as the database prints it, or -1.
qint64 stored(const QJsonValue &value)
{
    // toString() gives an empty string for a JSON null. The -1 differs from every instant the
    // tests build with berlin(), so a value that does not parse fails the comparison instead of
    // matching by chance.
    return parseInstant(value.toString()).value_or(-1);
}

}  // namespace

// The slots share one backend and one database, and each signs in users of its own, so most checks
// filter by user id. Writes go through the data layer and are checked with plain SQL through the
// fixture, or rows are put in with SQL and read through the data layer.
class TestDataAccessBackend : public QObject {
    Q_OBJECT

    // One signed-in user with the program's data layer over a clock the test sets.
    static QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    // The order of the members matters: data is built on *backend, and both get their clock from
    // time, so destruction in reverse order takes data first and time last. The tests move
    // time.nowMs after signing in and rely on the data layer seeing the new value.
    struct User {
        QString id;
        TestClock time{QDateTime::currentMSecsSinceEpoch(), kBerlin};
        std::unique_ptr<BackendClient> backend;
        std::unique_ptr<DataAccess> data;
    };

    std::unique_ptr<LocalBackendFixture> m_backend;

    // Creates the account, signs in with the real client and builds the data layer on top. The
    // name becomes the local part of the email address, so each call in this class uses a
    // different one. Gives nullptr when the account or the session could not be made; callers
    // check that before they use the user.
    std::unique_ptr<User> signIn(const char *name)
    {
        auto user = std::make_unique<User>();
        const QString email = QString::fromLatin1(name) + QStringLiteral("@example.com");
        user->id = m_backend->addUser(email, QStringLiteral("secret-pass-1"));
        if (user->id.isEmpty())
            return nullptr;
        BackendSettings settings;
        settings.projectUrl = m_backend->projectUrl().toString();
        settings.publishableKey = m_backend->publishableKey();
        BackendClientOptions options;
        // A fresh name for each client keeps the owner and other users of one test, and separate
        // runs, from sharing a keychain entry.
        options.keychainService = QStringLiteral("Tallyfern test ") + QUuid::createUuid().toString();
        user->backend = std::make_unique<BackendClient>(settings, user->time.clock(), options);
        const SignInResult result =
            QCoro::waitFor(user->backend->signInWithPassword(email, QStringLiteral("secret-pass-1")));
        if (!result.session)
            return nullptr;
        user->data = std::make_unique<BackendDataAccess>(*user->backend, user->time.clock());
        return user;
    }

    // The clause for the new id is appended to the text, so sql has to be a single insert without
    // a returning clause of its own. With an empty result, at(0) is Undefined and the id comes
    // back as an empty string.
    QString insert(const QString &sql, const QVariantList &params)
    {
        return m_backend->query(sql + QStringLiteral(" returning id"), params).at(0).toObject()[u"id"].toString();
    }

    // Reads past the data layer and without a user filter, so it also shows rows of other users.
    // Columns arrive as PostgreSQL text, which is why the tests compare "5400" and "t" and not a
    // number and a bool. A missing row gives an empty object.
    QJsonObject entryRow(const QString &id)
    {
        return m_backend->query(QStringLiteral("select * from time_entries where id = $1"), {id}).at(0).toObject();
    }

private slots:
    void initTestCase()
    {
        // Starting the database once serves all slots. When this check fails, Qt Test runs none of
        // the test functions, so they can use m_backend without a check.
        m_backend = std::make_unique<LocalBackendFixture>();
        QVERIFY2(m_backend->isReady(), qPrintable(m_backend->errorString()));
    }

    void projectsAndClients()
    {
        const auto user = signIn("projects");
        QVERIFY(user);
        const QString acme = insert("insert into clients (user_id, name) values ($1, 'Acme')", {user->id});
        insert("insert into clients (user_id, name) values ($1, 'Bolt')", {user->id});
        // Left out of the client list checked at the end, which expects only Acme and Bolt.
        insert("insert into clients (user_id, name, status) values ($1, 'Gone', 'archived')", {user->id});

        NewProject site;
        site.name = "Site";
        site.client_id = acme;
        site.billable = true;
        site.rate = 120;
        site.budget_hours = 40;
        site.due_date = "2024-06-30";
        site.priority = "P3";
        site.progress = "active";
        site.color = "#336699";
        site.notes = "Phase one";
        // The caller chooses the id, not the database. That is what lets the same creation be sent
        // twice below without making two projects.
        const DataResult<Project> result = QCoro::waitFor(user->data->createProject(newId(), site));
        QVERIFY(result.ok());
        // Points into result, which has to stay alive to the end of the slot, where the project is
        // compared with the listed one.
        const Project *created = &result.value();
        QCOMPARE(created->name, QString("Site"));
        QCOMPARE(created->client_id, std::optional<QString>(acme));
        QCOMPARE(created->client_name, std::optional<QString>("Acme"));
        QCOMPARE(created->rate, std::optional<double>(120));
        QCOMPARE(created->color, QString("#336699"));
        QVERIFY(created->is_billable);
        // Sent again with its id, as after a lost answer: the same project read back, no second row.
        const DataResult<Project> again = QCoro::waitFor(user->data->createProject(created->id, site));
        QVERIFY(again.ok());
        QCOMPARE(again.value().id, created->id);
        QCOMPARE(again.value().client_name, std::optional<QString>("Acme"));
        // This count has no user filter. entryLifecycle inserts a project named Site as well, but
        // Qt Test runs slots in the order of declaration, so that row does not exist yet.
        QCOMPARE(m_backend->query(QStringLiteral("select id from projects where name = 'Site'"), {}).size(), 1);
        const QJsonObject row =
            m_backend->query(QStringLiteral("select * from projects where id = $1"), {created->id}).at(0).toObject();
        QCOMPARE(row[u"user_id"].toString(), user->id);
        QCOMPARE(row[u"client_id"].toString(), acme);
        // Compared as numbers, because the text from the database may carry decimals: 120 and
        // 120.00 are the same rate.
        QCOMPARE(row[u"rate"].toString().toDouble(), 120.0);
        QCOMPARE(row[u"budget_hours"].toString().toDouble(), 40.0);
        QCOMPARE(row[u"due_date"].toString(), QString("2024-06-30"));
        QCOMPARE(row[u"priority"].toString(), QString("P3"));
        QCOMPARE(row[u"progress"].toString(), QString("active"));
        QCOMPARE(row[u"notes"].toString(), QString("Phase one"));
        QCOMPARE(row[u"status"].toString(), QString("active"));
        QCOMPARE(row[u"billable"].toString(), QString("t"));

        // No client and a rate that is no number: both stored as null.
        NewProject internal;
        internal.name = "Internal";
        internal.rate = std::nan("");
        const DataResult<Project> bareResult = QCoro::waitFor(user->data->createProject(newId(), internal));
        QVERIFY(bareResult.ok());
        const Project *bare = &bareResult.value();
        QCOMPARE(bare->client_id, std::nullopt);
        QCOMPARE(bare->rate, std::nullopt);
        const QJsonObject bareRow =
            m_backend->query(QStringLiteral("select client_id, rate from projects where id = $1"), {bare->id})
                .at(0).toObject();
        // isNull() is true for a JSON null only. A column missing from the answer would be
        // Undefined and fail here.
        QVERIFY(bareRow[u"client_id"].isNull());
        QVERIFY(bareRow[u"rate"].isNull());

        // A third case beside a real rate and NaN: zero is a valid number, yet it has to read back
        // as absent.
        NewProject unpaid;
        unpaid.name = "Unpaid";
        unpaid.rate = 0;
        const DataResult<Project> zero = QCoro::waitFor(user->data->createProject(newId(), unpaid));
        QVERIFY(zero.ok());
        QCOMPARE(zero.value().rate, std::nullopt);  // rate 0 is no rate

        // Inserted last, so in a newest-first list it would stand at the front if the status were
        // not filtered.
        m_backend->execute(QStringLiteral("insert into projects (user_id, name, status) values ($1, 'Old', 'archived')"),
                           {user->id});
        const QList<Project> projects = QCoro::waitFor(user->data->getProjects()).value();
        QStringList names;
        for (const Project &p : projects)
            names << p.name;
        QCOMPARE(names, QStringList({"Unpaid", "Internal", "Site"}));  // newest first, active only
        // Site was created first and so comes last. The listed project has to equal the one
        // createProject returned, joined client name included.
        QCOMPARE(projects.last(), *created);

        const QList<Client> clients = QCoro::waitFor(user->data->getClients()).value();
        QCOMPARE(clients.size(), 2);
        QCOMPARE(clients[0].name, QString("Acme"));
        QCOMPARE(clients[0].id, acme);
        QCOMPARE(clients[1].name, QString("Bolt"));
    }

    // Follows one entry through start, stop, resume, reset, update and delete. Each step builds on
    // the row the step before it left, so steps cannot be moved or dropped on their own. After the
    // writes the row is read with SQL to see what was stored.
    void entryLifecycle()
    {
        const auto user = signIn("lifecycle");
        QVERIFY(user);
        const QString client = insert("insert into clients (user_id, name) values ($1, 'Acme')", {user->id});
        const QString project = insert(
            "insert into projects (user_id, name, client_id, rate, color) values ($1, 'Site', $2, 95.5, 'teal')",
            {user->id, client});

        // Start at 09:00.
        user->time.nowMs = berlin(2024, 5, 7, 9);
        // The start instant is passed in by the caller; here it equals the clock, so both the
        // answer and the row must show 09:00.
        const DataResult<TimeEntry> startedResult = QCoro::waitFor(user->data->startEntry(QUuid::createUuid().toString(QUuid::WithoutBraces), project, "Site", user->time.nowMs));
        QVERIFY(startedResult.ok());
        const std::optional<TimeEntry> started = startedResult.value();
        QCOMPARE(started->project_id, std::optional<QString>(project));
        QCOMPARE(started->description, std::optional<QString>("Site"));
        QCOMPARE(started->end_time, std::nullopt);
        QCOMPARE(started->duration_seconds, qint64(0));
        // The project's name, rate and colour and the client's name are not columns set by the
        // start; they come joined through the project in the same answer.
        QCOMPARE(started->project_name, std::optional<QString>("Site"));
        QCOMPARE(started->client_name, std::optional<QString>("Acme"));
        QCOMPARE(started->rate, std::optional<double>(95.5));
        QCOMPARE(started->color, std::optional<QString>("teal"));
        QCOMPARE(parseInstant(started->start_time), std::optional<qint64>(user->time.nowMs));
        QJsonObject row = entryRow(started->id);
        QCOMPARE(stored(row[u"start_time"]), berlin(2024, 5, 7, 9));
        // A null end is what marks an entry as running.
        QVERIFY(row[u"end_time"].isNull());
        QCOMPARE(row[u"billable"].toString(), QString("t"));
        QCOMPARE(row[u"user_id"].toString(), user->id);

        const std::optional<TimeEntry> running = QCoro::waitFor(user->data->getRunningEntry()).value();
        QVERIFY(running);
        // Compares whole entries, so the separate read must give the same joined fields as the
        // answer to the start.
        QCOMPARE(*running, *started);

        // Stopped at 12:00 with 5,400 s tracked: it ends at 10:30, whatever the clock says.
        user->time.nowMs = berlin(2024, 5, 7, 12);
        QVERIFY(QCoro::waitFor(user->data->stopEntry(started->id, 5400)).ok());
        row = entryRow(started->id);
        QCOMPARE(stored(row[u"end_time"]), berlin(2024, 5, 7, 10, 30));
        QCOMPARE(row[u"duration_seconds"].toString(), QString("5400"));
        // No running entry is a successful read with an empty optional, not an error; value()
        // relies on that.
        QCOMPARE(QCoro::waitFor(user->data->getRunningEntry()).value(), std::nullopt);
        const std::optional<TimeEntry> last = QCoro::waitFor(user->data->getLastStoppedEntry()).value();
        QVERIFY(last);
        QCOMPARE(last->id, started->id);
        QCOMPARE(last->duration_seconds, qint64(5400));
        QCOMPARE(parseInstant(*last->end_time), std::optional<qint64>(berlin(2024, 5, 7, 10, 30)));

        // Resumed: open again, the tracked time and the start kept.
        QCoro::waitFor(user->data->resumeEntry(started->id, 5400));
        row = entryRow(started->id);
        QVERIFY(row[u"end_time"].isNull());
        QCOMPARE(row[u"duration_seconds"].toString(), QString("5400"));
        QCOMPARE(stored(row[u"start_time"]), berlin(2024, 5, 7, 9));

        // Stopped again with the total: first start plus the total.
        QCoro::waitFor(user->data->stopEntry(started->id, 7200));
        // The seconds given are the whole total, not an addition: 09:00 plus 7,200 s is 11:00.
        // Counting from the earlier end of 10:30 would give 12:30.
        QCOMPARE(stored(entryRow(started->id)[u"end_time"]), berlin(2024, 5, 7, 11));

        // Opens the entry again, so that the reset below acts on a running one that already
        // carries 7,200 s.
        QCoro::waitFor(user->data->resumeEntry(started->id, 7200));
        user->time.nowMs = berlin(2024, 5, 7, 12, 15);
        QCoro::waitFor(user->data->resetEntryStart(started->id));
        row = entryRow(started->id);
        // The reset takes its start from the clock, moved to 12:15 just before, and drops the
        // tracked seconds to 0.
        QCOMPARE(stored(row[u"start_time"]), berlin(2024, 5, 7, 12, 15));
        QCOMPARE(row[u"duration_seconds"].toString(), QString("0"));

        // Only the named column may change: after the update the seconds are 2,700 and the start
        // is still 12:15.
        QJsonObject values;
        values.insert(QStringLiteral("duration_seconds"), 2700);
        QCoro::waitFor(user->data->updateEntry(started->id, values));
        row = entryRow(started->id);
        QCOMPARE(row[u"duration_seconds"].toString(), QString("2700"));
        QCOMPARE(stored(row[u"start_time"]), berlin(2024, 5, 7, 12, 15));

        // A manual entry: 09:00 local of the given day, closed after the given seconds.
        const QString manualId = newId();
        QVERIFY(QCoro::waitFor(user->data->addManualEntry(manualId, project, "Site", QDate(2024, 5, 6), 9000)).ok());
        // Sent again with its id, as after a lost answer: done, and still one row.
        QVERIFY(QCoro::waitFor(user->data->addManualEntry(manualId, project, "Site", QDate(2024, 5, 6), 9000)).ok());
        // Leaves out the entry from the first part, so the count covers manual entries alone.
        const QJsonArray manual = m_backend->query(
            QStringLiteral("select * from time_entries where user_id = $1 and id <> $2"), {user->id, started->id});
        QCOMPARE(manual.size(), 1);
        const QJsonObject added = manual.at(0).toObject();
        QCOMPARE(stored(added[u"start_time"]), berlin(2024, 5, 6, 9));
        // 9,000 s are two and a half hours, so 09:00 becomes 11:30. The clock stands at 12:15 on
        // the next day and plays no part.
        QCOMPARE(stored(added[u"end_time"]), berlin(2024, 5, 6, 11, 30));
        QCOMPARE(added[u"duration_seconds"].toString(), QString("9000"));
        QCOMPARE(added[u"project_id"].toString(), project);
        QCOMPARE(added[u"description"].toString(), QString("Site"));
        QCOMPARE(added[u"billable"].toString(), QString("t"));
        QCOMPARE(added[u"id"].toString(), manualId);

        QCoro::waitFor(user->data->deleteEntry(started->id));
        QCOMPARE(m_backend->query(QStringLiteral("select id from time_entries where id = $1"), {started->id}).size(), 0);

        // Stopping an entry that no longer exists changes no row.
        QCoro::waitFor(user->data->stopEntry(started->id, 60));
        // The one row left is the manual entry; the stop neither brought the deleted entry back
        // nor touched the number of rows.
        QCOMPARE(m_backend->query(QStringLiteral("select id from time_entries where user_id = $1"), {user->id}).size(), 1);
    }

    // Puts entries in with SQL and checks how the day list and the week figures share them out.
    // The two differ: a day shows only the part of an entry that lies in it, while the week counts
    // an entry's tracked seconds in full on the day it started.
    void dayAndWeek()
    {
        const auto user = signIn("figures");
        QVERIFY(user);
        const QString paid = insert("insert into projects (user_id, name, rate) values ($1, 'Paid', 100)", {user->id});
        const QString unpaid = insert("insert into projects (user_id, name, rate) values ($1, 'Unpaid', 0)", {user->id});
        // The tracked seconds are given apart from start and end, because an entry that was paused
        // has fewer of them than its span.
        const auto entry = [&](const QString &project, qint64 start, qint64 end, int seconds) {
            return insert("insert into time_entries (user_id, project_id, start_time, end_time, duration_seconds) "
                          "values ($1, $2, $3, $4, $5)",
                          {user->id, project, formatInstant(start), formatInstant(end), seconds});
        };
        // Monday 22:00 to Tuesday 01:30, 12,600 s tracked.
        const QString night = entry(paid, berlin(2024, 5, 6, 22), berlin(2024, 5, 7, 1, 30), 12600);
        // Wednesday 10:00 to 11:00 with 1,800 s tracked.
        const QString short_ = entry(paid, berlin(2024, 5, 8, 10), berlin(2024, 5, 8, 11), 1800);
        // Tuesday afternoon, listed before the night entry that started earlier.
        const QString afternoon = entry(paid, berlin(2024, 5, 7, 14), berlin(2024, 5, 7, 15), 3600);
        // Thursday, on the project with rate 0.
        const QString thursday = entry(unpaid, berlin(2024, 5, 9, 8), berlin(2024, 5, 9, 10), 7200);
        // Running since Thursday 23:00; it is Friday 12:00.
        const QString running = insert(
            "insert into time_entries (user_id, project_id, start_time) values ($1, $2, $3)",
            {user->id, paid, formatInstant(berlin(2024, 5, 9, 23))});
        user->time.nowMs = berlin(2024, 5, 10, 12);
        // The ids are random, so the expected lists use these labels instead.
        const QHash<QString, QString> names{
            {night, "night"}, {short_, "short"}, {afternoon, "afternoon"}, {thursday, "thursday"},
            {running, "running"}};

        // Turns a day's entries into label=seconds in the order received, so one comparison checks
        // selection, order and seconds together.
        const auto day = [&](QDate date) {
            const DataResult<QList<TimeEntry>> entries = QCoro::waitFor(user->data->getEntriesForDate(date));
            QStringList shown;
            if (entries.ok()) {
                for (const TimeEntry &e : entries.value())
                    shown << QStringLiteral("%1=%2").arg(names.value(e.id), QString::number(e.duration_seconds));
            }
            return shown;
        };
        // Latest start first. Of the night entry only 00:00 to 01:30 belongs to Tuesday: 5,400 s.
        QCOMPARE(day(QDate(2024, 5, 7)), QStringList({"afternoon=3600", "night=5400"}));
        // Monday's part runs from 22:00 to 23:59:59.999, the last millisecond of the day. That is
        // 7,199.999 s, cut to 7,199 and not rounded up to 7,200.
        QCOMPARE(day(QDate(2024, 5, 6)), QStringList({"night=7199"}));
        // An entry inside one day shows its tracked 1,800 s, not the 3,600 s between its start and
        // end.
        QCOMPARE(day(QDate(2024, 5, 8)), QStringList({"short=1800"}));
        QCOMPARE(day(QDate(2024, 5, 5)), QStringList());
        // The running entry: its part of Thursday, Friday up to now, and nothing on a later day.
        QCOMPARE(day(QDate(2024, 5, 9)), QStringList({"running=3599", "thursday=7200"}));
        // From midnight to the clock's 12:00 is 43,200 s.
        QCOMPARE(day(QDate(2024, 5, 10)), QStringList({"running=43200"}));
        // An open entry is still listed on a day that has not begun, but its seconds stop at 0 and
        // do not turn negative.
        QCOMPARE(day(QDate(2024, 5, 11)), QStringList({"running=0"}));

        const DataResult<WeekSeconds> hours = QCoro::waitFor(user->data->getWeekHours(QDate(2024, 5, 6), {}));
        QVERIFY(hours.ok());
        // Slot 0 is Monday. The night entry counts there with all 12,600 s, although part of it
        // ran on Tuesday. The running entry has no tracked seconds yet and adds nothing to
        // Thursday's 7,200.
        QCOMPARE(hours.value(), (WeekSeconds{12600, 3600, 1800, 7200, 0, 0, 0}));
        const DataResult<WeekSeconds> before = QCoro::waitFor(user->data->getWeekHours(QDate(2024, 4, 29), {}));
        QVERIFY(before.ok());
        // A value-initialised WeekSeconds is seven zeros: a week without entries is a success, not
        // an error.
        QCOMPARE(before.value(), WeekSeconds{});

        // 18,000 s at $100 an hour; the rate-0 project adds nothing.
        const DataResult<double> earnings = QCoro::waitFor(user->data->getWeekEarnings(QDate(2024, 5, 6), {}));
        QVERIFY(earnings.ok());
        // 12,600 + 3,600 + 1,800 s are five hours, at 100 an hour. The running entry adds nothing.
        QCOMPARE(earnings.value(), 500.0);
    }

    // The rate comes back as a plain optional, so a user without a profile row and one with a null
    // rate look the same to the caller. The three steps go from no row to a null to a value.
    void defaultRate()
    {
        const auto user = signIn("rates");
        QVERIFY(user);
        QCOMPARE(QCoro::waitFor(user->data->getUserDefaultRate()), std::nullopt);  // no profile row
        m_backend->execute(QStringLiteral("insert into profiles (id) values ($1)"), {user->id});
        QCOMPARE(QCoro::waitFor(user->data->getUserDefaultRate()), std::nullopt);  // null rate
        m_backend->execute(QStringLiteral("update profiles set default_rate = 85.5 where id = $1"), {user->id});
        QCOMPARE(QCoro::waitFor(user->data->getUserDefaultRate()), std::optional<double>(85.5));
    }

    // Two users work on the same database at once. What the second one tries is checked by reading
    // the first one's rows through the fixture, which is not bound to either user.
    void otherUsersRowsStayHidden()
    {
        const auto owner = signIn("owner");
        const auto other = signIn("other");
        QVERIFY(owner && other);
        const QString project = insert("insert into projects (user_id, name) values ($1, 'Solo')", {owner->id});
        owner->time.nowMs = berlin(2024, 5, 7, 9);
        const DataResult<TimeEntry> startedResult = QCoro::waitFor(owner->data->startEntry(QUuid::createUuid().toString(QUuid::WithoutBraces), project, "Solo", owner->time.nowMs));
        QVERIFY(startedResult.ok());
        const std::optional<TimeEntry> started = startedResult.value();
        QCOMPARE(QCoro::waitFor(other->data->getRunningEntry()).value(), std::nullopt);
        QCoro::waitFor(other->data->deleteEntry(started->id));
        // The delete by the other user may have reported anything; what counts is that the row is
        // still there.
        QCOMPARE(entryRow(started->id)[u"description"].toString(), QString("Solo"));

        // An insert whose id another user's row holds is no earlier attempt of this user: refused.
        const WriteResult taken = QCoro::waitFor(other->data->addManualEntry(started->id, project, "x", QDate(2024, 5, 6), 60));
        QVERIFY(!taken.ok());
        // Refused, and not Unreachable or SignedOut: the request arrived and the user was known,
        // but the id was not available.
        QCOMPARE(taken.error().kind, DataError::Kind::Refused);
        NewProject copy;
        copy.name = "Copy";
        const DataResult<Project> takenProject = QCoro::waitFor(other->data->createProject(project, copy));
        QVERIFY(!takenProject.ok());
        // The owner's project keeps its name, so the second insert did not overwrite the row that
        // holds the id.
        QCOMPARE(m_backend->query(QStringLiteral("select name from projects where id = $1"), {project}).at(0).toObject()[u"name"].toString(),
                 QString("Solo"));
    }
};

// Gives the tests a QCoreApplication without a GUI, whose event loop QCoro::waitFor needs to run
// the coroutines.
QTEST_GUILESS_MAIN(TestDataAccessBackend)
#include "test_data_access_backend.moc"
