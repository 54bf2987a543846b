// The tracking controller against an in-memory data layer and a clock the test moves.

#include "fake_data_access.h"
#include "recovery.h"
#include "tracking_controller.h"

#include <QTest>
#include <QTimeZone>
#include <memory>

using namespace tallyfern;
using Chime = TrackingController::Chime;

namespace {

// Checks the tracking controller by two results: the state it publishes and the calls it makes on
// a fake data layer, which logs each as text such as "resumeEntry(s1,600)". A test puts the
// entries it needs into the fake, signs in so that the start-up load picks them up, acts, then
// compares state, calls and chimes. Time stands still unless a test changes nowMs, which the clock
// handed to the backend client, the fake and the controller reads. That is why durations can be
// compared exactly.
const QTimeZone zone("Europe/Berlin");
// Wednesday 6 March 2024, 15:00 local.
const qint64 wednesday = QDateTime(QDate(2024, 3, 6), QTime(15, 0), zone).toMSecsSinceEpoch();

// Without a rate argument a project gets 85; std::nullopt makes one that has no rate.
Project project(const QString &id, const QString &name, std::optional<double> rate = 85.0)
{
    return Project{id, name, rate, QStringLiteral("#735b85"), true, std::nullopt, std::nullopt};
}

// The start is stored as UTC text with milliseconds, so local 15:00 on 6 March becomes
// 2024-03-06T14:00:00.000Z. The stored seconds are set apart from the start and need not agree
// with it, which the recovery rows make use of.
TimeEntry entryOf(const QString &id, const QString &projectId, qint64 startMs, qint64 stored,
                  const QString &projectName = QStringLiteral("Acme"))
{
    TimeEntry e;
    e.id = id;
    e.project_id = projectId;
    e.start_time = QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC).toString(Qt::ISODateWithMs);
    e.duration_seconds = stored;
    e.project_name = projectName;
    return e;
}

}  // namespace

class TestTrackingController : public QObject {
    Q_OBJECT

    qint64 nowMs = wednesday;
    // Declared in the order they are built, as each is handed the one before it; destruction then
    // runs the other way round.
    std::unique_ptr<BackendClient> backend;
    std::unique_ptr<FakeDataAccess> data;
    std::unique_ptr<TrackingController> controller;
    // The chimes played, in order, as "start" and "stop".
    QStringList chimes;

    // The lambda reads the member at each call, so after nowMs += 5000 all holders of such a clock
    // see the new time at once.
    Clock clock()
    {
        Clock c;
        c.nowMs = [this] { return nowMs; };
        c.zone = zone;
        return c;
    }

    const TrackingState &state() const { return controller->state(); }

    // Signs in and waits for the start-up load.
    void signIn()
    {
        // Entries meant for the start-up load have to be in the fake before this call. The wait
        // relies on loading being set by the time setSignedIn returns.
        controller->setSignedIn(true);
        QTRY_VERIFY(!state().loading);
    }

    // Looks the project up in the loaded list, so signIn has to come first. The start leaves a
    // "start" in chimes, which tests that count later chimes clear.
    void startRunning(const QString &projectId)
    {
        const Project *p = nullptr;
        for (const Project &candidate : state().projects)
            if (candidate.id == projectId)
                p = &candidate;
        QVERIFY(p);
        QCoro::waitFor(controller->startTimer(*p));
        QVERIFY(state().running);
    }

private slots:
    // Runs before each test and each data row, so no state, call or chime carries over.
    void init()
    {
        nowMs = wednesday;
        chimes.clear();
        DeploymentSettings settings;
        settings.projectUrl = QStringLiteral("http://127.0.0.1:9");
        settings.publishableKey = QStringLiteral("test-key");
        BackendClientOptions options;
        options.keychainService = QStringLiteral("tallyfern-controller-test");
        backend = std::make_unique<BackendClient>(settings, clock(), options);
        QCoro::waitFor(backend->getSession());  // its start-up read of the credential store is done
        data = std::make_unique<FakeDataAccess>(*backend, clock());
        // The order matters: tests take the first project as Acme and the one at index 1 as
        // another project to switch to.
        data->projects = {project(QStringLiteral("p1"), QStringLiteral("Acme")),
                          project(QStringLiteral("p2"), QStringLiteral("Beta"), std::nullopt)};
        controller = std::make_unique<TrackingController>(*data, clock());
        // Records the chimes in place of playing them.
        controller->setChimePlayer([this](Chime kind) { chimes << (kind == Chime::Start ? "start" : "stop"); });
    }

    void cleanup()
    {
        QTest::qWait(20);  // let refreshes started without waiting settle
        // The controller goes first, as it works on the data layer, which in turn was built on the
        // backend client.
        controller.reset();
        data.reset();
        backend.reset();
    }

    void recovery_data()
    {
        QTest::addColumn<qint64>("startMinutesAgo");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint64>("base");
        QTest::addColumn<QString>("name");

        // Minus ten minutes ago is ten minutes ahead. An impossible start or stored time makes the
        // timer begin again from 0, and the entry's start is reset in the data layer too.
        QTest::newRow("start in the future") << qint64(-10) << qint64(0) << true << true << qint64(0) << qint64(0) << "Acme";
        QTest::newRow("negative stored duration") << qint64(30) << qint64(-5) << true << true << qint64(0) << qint64(0) << "Acme";
        // With nothing stored, the elapsed time is counted from the start: 90 * 60 = 5400.
        QTest::newRow("stored 0, started 90 min ago") << qint64(90) << qint64(0) << true << false << qint64(5400) << qint64(0) << "Acme";
        // With time stored, the start no longer counts: 300 minutes would be 18000 seconds, but
        // the timer goes on from 1200, which is also its base.
        QTest::newRow("resumed earlier: continues from the stored time")
            << qint64(300) << qint64(1200) << true << false << qint64(1200) << qint64(1200) << "Acme";
        // The id "gone" is not in the project list, so the name has to come from the entry itself.
        QTest::newRow("project no longer active") << qint64(10) << qint64(0) << false << false << qint64(600) << qint64(0) << "Old";
    }
    void recovery()
    {
        QFETCH(qint64, startMinutesAgo);
        QFETCH(qint64, stored);
        QFETCH(bool, listed);
        QFETCH(bool, reset);
        QFETCH(qint64, elapsed);
        QFETCH(qint64, base);
        QFETCH(QString, name);

        data->running = entryOf(QStringLiteral("r1"), listed ? QStringLiteral("p1") : QStringLiteral("gone"),
                                nowMs - startMinutesAgo * 60000, stored, listed ? QStringLiteral("Acme") : QStringLiteral("Old"));
        // A stopped entry is there to be found, so the check below shows that recovery does not
        // even ask for it.
        data->lastStopped = entryOf(QStringLiteral("s1"), QStringLiteral("p1"), nowMs - 7200000, 60);
        signIn();

        QVERIFY(state().running);
        QCOMPARE(*state().activeEntryId, QStringLiteral("r1"));
        QCOMPARE(state().elapsedSeconds, elapsed);
        QCOMPARE(state().baseSeconds, base);
        QCOMPARE(state().activeProject->name, name);
        QCOMPARE(data->callsTo("resetEntryStart"), reset ? QStringList{"resetEntryStart(r1)"} : QStringList{});
        QVERIFY2(!state().pausedEntry && data->callsTo("getLastStoppedEntry").isEmpty(),
                 "a recovered timer leaves the paused entry alone");
        // Picking up a timer that was already running is not a start, so it makes no sound.
        QVERIFY(chimes.isEmpty());

        // The ticker recomputes from the clock: five seconds later it shows five more.
        nowMs += 5000;
        // For the reset rows this also shows that counting begins at the present: a start left ten
        // minutes ahead would not reach 5 yet.
        QTRY_COMPARE(state().elapsedSeconds, elapsed + 5);
    }

    void seeding_data()
    {
        QTest::addColumn<QString>("projectId");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<qint64>("duration");
        QTest::newRow("active project: paused") << "p1" << qint64(600) << true << qint64(600);
        QTest::newRow("negative stored time reads as 0") << "p1" << qint64(-20) << true << qint64(0);
        // The duration is not compared in this row, as there is no paused entry to hold it.
        QTest::newRow("inactive project: idle") << "gone" << qint64(600) << false << qint64(0);
    }
    // With no running entry, sign-in offers the last stopped one as paused, provided its project
    // is in the list; a stored time below 0 is shown as 0.
    void seeding()
    {
        QFETCH(QString, projectId);
        QFETCH(qint64, stored);
        QFETCH(bool, paused);
        QFETCH(qint64, duration);
        data->lastStopped = entryOf(QStringLiteral("s1"), projectId, nowMs - 7200000, stored);
        signIn();
        QVERIFY(!state().running);
        QCOMPARE(state().pausedEntry.has_value(), paused);
        if (paused) {
            QCOMPARE(state().pausedEntry->id, QStringLiteral("s1"));
            QCOMPARE(state().pausedEntry->duration, duration);
            QCOMPARE(state().pausedEntry->project.name, QStringLiteral("Acme"));
        }
    }

    void secondQuickStartDoesNothing()
    {
        signIn();
        // Keeps the first start under way while the second is asked for.
        data->startDelayMs = 50;
        const Project acme = state().projects.first();
        // A QCoro task runs as soon as it is called, up to its first wait, so the first start has
        // already begun when the second comes.
        auto first = controller->startTimer(acme);
        auto second = controller->startTimer(acme);
        QCoro::waitFor(std::move(second));
        QCoro::waitFor(std::move(first));
        QCOMPARE(data->callsTo("startEntry").size(), 1);
        QCOMPARE(chimes, QStringList{"start"});
        QVERIFY(state().running && !state().busy);
    }

    // Starting another project stops the current one first. When the new start then fails, that
    // stop stands: the time is written and the old entry becomes the paused one.
    void failedStartLeavesThePreviousTimerStopped()
    {
        signIn();
        startRunning(QStringLiteral("p1"));
        const QString previous = *state().activeEntryId;
        nowMs += 42000;
        QTRY_COMPARE(state().elapsedSeconds, 42);
        chimes.clear();
        data->startFails = true;
        QCoro::waitFor(controller->startTimer(state().projects.at(1)));

        // The 42 seconds the clock was moved are what gets written.
        QCOMPARE(data->callsTo("stopEntry"), QStringList{QStringLiteral("stopEntry(%1,42)").arg(previous)});
        QVERIFY(!state().running && !state().activeEntryId && state().elapsedSeconds == 0);
        QCOMPARE(chimes, QStringList{"stop"});  // no start chime
        QCOMPARE(state().pausedEntry->id, previous);
        QCOMPARE(state().pausedEntry->duration, 42);
        QVERIFY(!state().busy);
    }

    void deletingTheRunningEntry()
    {
        signIn();
        startRunning(QStringLiteral("p1"));
        const QString running = *state().activeEntryId;
        chimes.clear();
        QCoro::waitFor(controller->removeEntry(running));
        QVERIFY(!state().running);
        // The entry goes away as a whole, so no final time is written for it, and no stop chime
        // sounds.
        QVERIFY(data->callsTo("stopEntry").isEmpty());
        QVERIFY(chimes.isEmpty());
        QCOMPARE(data->callsTo("deleteEntry"), QStringList{QStringLiteral("deleteEntry(%1)").arg(running)});
    }

    void deletingThePausedEntryClearsIt()
    {
        data->lastStopped = entryOf(QStringLiteral("s1"), QStringLiteral("p1"), nowMs - 7200000, 60);
        signIn();
        QVERIFY(state().pausedEntry);
        QCoro::waitFor(controller->removeEntry(QStringLiteral("s1")));
        QVERIFY(!state().pausedEntry);
    }

    void weekNavigation()
    {
        signIn();
        // Drops the reads of the start-up load, so the check after nextWeek sees new calls alone.
        data->calls.clear();
        controller->nextWeek();  // the current week is the last one
        QCOMPARE(state().weekOffset, 0);
        QVERIFY(data->calls.isEmpty());
        controller->previousWeek();
        controller->previousWeek();
        QCOMPARE(state().weekOffset, -2);
        // Days count from Monday as 0, so Wednesday is 2.
        QCOMPARE(state().selectedDay, 2);  // the day stays
        // Two weeks before Monday 4 March is 19 February, and day 2 of that week is the 21st.
        // February has 29 days in 2024.
        QTRY_VERIFY(data->calls.contains("getWeekHours(2024-02-19)"));
        QVERIFY(data->calls.contains("getEntriesForDate(2024-02-21)"));
        controller->nextWeek();
        QCOMPARE(state().weekOffset, -1);
    }

    void addingOnAPastDay()
    {
        signIn();
        controller->selectDay(0);  // Monday 4 March
        data->calls.clear();
        QVERIFY(QCoro::waitFor(controller->addEntry(QStringLiteral("p1"), 1, 30)).ok);
        // One hour and 30 minutes are 5400 seconds, put on the selected day and not on today. The
        // write has to be the first call, ahead of the refresh.
        QCOMPARE(data->calls.first(), QStringLiteral("addManualEntry(p1,Acme,2024-03-04,5400)"));
        QVERIFY(data->calls.contains("getEntriesForDate(2024-03-04)"));  // refreshed after the write
        QVERIFY(!state().running && chimes.isEmpty());
    }

    void playOnAnotherRowWhileRunning()
    {
        TimeEntry other = entryOf(QStringLiteral("b"), QStringLiteral("p2"), nowMs - 3600000, 1800, "Beta");
        data->dayEntries = {other};
        signIn();
        // togglePlay gets just an id, so the row is waited for before it is played.
        QTRY_COMPARE(state().dayEntries.size(), 1);
        startRunning(QStringLiteral("p1"));
        const QString first = *state().activeEntryId;
        chimes.clear();

        QCoro::waitFor(controller->togglePlay(QStringLiteral("b")));
        // Zero seconds, because the clock has not moved since the start.
        QCOMPARE(data->callsTo("stopEntry"), QStringList{QStringLiteral("stopEntry(%1,0)").arg(first)});
        QCOMPARE(data->callsTo("resumeEntry"), QStringList{"resumeEntry(b,1800)"});
        QCOMPARE(*state().activeEntryId, QStringLiteral("b"));
        QCOMPARE(state().elapsedSeconds, 1800);
        QCOMPARE(state().baseSeconds, 1800);
        // The reference lies the stored time back, so that now minus reference gives the 1800
        // seconds already worked and counting goes on from there.
        QCOMPARE(*state().startReference, nowMs - 1800 * 1000);
        QCOMPARE(state().pausedEntry->id, first);
        // The old timer stops before the new one starts, and the chimes keep that order.
        QCOMPARE(chimes, (QStringList{"stop", "start"}));

        QCoro::waitFor(controller->togglePlay(QStringLiteral("b")));  // pause on the running row stops it
        QVERIFY(!state().running);
        QCOMPARE(state().pausedEntry->id, QStringLiteral("b"));
    }

    void resumingThePausedEntry()
    {
        data->lastStopped = entryOf(QStringLiteral("s1"), QStringLiteral("p1"), nowMs - 7200000, 600);
        signIn();
        QCoro::waitFor(controller->resumePaused());
        // The same entry goes on with its stored 600 seconds.
        QCOMPARE(data->callsTo("resumeEntry"), QStringList{"resumeEntry(s1,600)"});
        QVERIFY(state().running);
        QCOMPARE(state().elapsedSeconds, 600);
        QCOMPARE(*state().startReference, nowMs - 600000);
        QCOMPARE(chimes, QStringList{"start"});
        QVERIFY(state().pausedEntry);  // untouched while it runs
    }

    void staleRefreshIsDropped()
    {
        const TimeEntry wednesdayEntry = entryOf(QStringLiteral("w"), QStringLiteral("p1"), nowMs, 60);
        const TimeEntry tuesdayEntry = entryOf(QStringLiteral("t"), QStringLiteral("p1"), nowMs - 86400000, 60);
        // Each day has its own entry, so the id of the first row tells which day is shown.
        data->entriesByDay = {{QDate(2024, 3, 6), {wednesdayEntry}}, {QDate(2024, 3, 5), {tuesdayEntry}}};
        signIn();
        QTRY_COMPARE(state().dayEntries.value(0).id, QStringLiteral("w"));

        // The delay is meant for the Wednesday read alone. It goes back to 0 before Tuesday is
        // selected, so the older read answers last.
        data->readDelayMs = 50;
        auto refresh = controller->refreshDay();  // reads Wednesday
        data->readDelayMs = 0;
        controller->selectDay(1);                 // the user moves to Tuesday meanwhile
        QCoro::waitFor(std::move(refresh));
        QTRY_COMPARE(state().dayEntries.value(0).id, QStringLiteral("t"));
        // 80 ms outlast the 50 ms delay, so a late Wednesday answer would have replaced the row by
        // now.
        QTest::qWait(80);
        QCOMPARE(state().dayEntries.value(0).id, QStringLiteral("t"));
    }

    void startOnTodayJumpsBack()
    {
        TimeEntry monday = entryOf(QStringLiteral("m"), QStringLiteral("p2"), nowMs - 2 * 86400000, 900, "Beta");
        // Monday 26 February is the day that previousWeek and selectDay(0) lead to.
        data->entriesByDay = {{QDate(2024, 2, 26), {monday}}};
        signIn();
        controller->previousWeek();
        controller->selectDay(0);
        QTRY_COMPARE(state().dayEntries.value(0).id, QStringLiteral("m"));

        QCoro::waitFor(controller->startOnToday(QStringLiteral("m")));
        QCOMPARE(state().weekOffset, 0);
        QCOMPARE(state().selectedDay, 2);
        // A row of an earlier day is not resumed: a new entry starts for the same project, and the
        // view returns to today's week and day.
        QCOMPARE(data->callsTo("startEntry"), QStringList{"startEntry(p2,Beta)"});
        QVERIFY(state().running);
        QVERIFY(data->callsTo("resumeEntry").isEmpty());
    }

    void createProjectThenStart()
    {
        signIn();
        NewProjectInput input;
        input.name = QStringLiteral("Gamma");
        input.rate = QStringLiteral("abc");
        QVERIFY(QCoro::waitFor(controller->createProjectAndStart(input)).ok);
        // The new project goes to the front of the list.
        QCOMPARE(state().projects.first().name, QStringLiteral("Gamma"));
        QVERIFY(std::isnan(*state().projects.first().rate));  // text that is no number goes out as null
        QCOMPARE(state().activeProject->name, QStringLiteral("Gamma"));
    }

    // A refused write tells why, and nothing more happens: no new project, no timer, no refresh.
    void refusedWritesTellWhy_data()
    {
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("reason");
        const QString refusal = QStringLiteral("numeric field overflow");
        // The reason shown is a sentence for the action followed by the data layer's own message.
        QTest::newRow("add entry") << false << "Could not add the entry: " + refusal;
        QTest::newRow("create project") << true << "Could not create the project: " + refusal;
    }
    void refusedWritesTellWhy()
    {
        QFETCH(bool, create);
        QFETCH(QString, reason);
        signIn();
        const qsizetype projects = state().projects.size();
        // Set after signing in, so that the start-up load is over before writes begin to fail.
        data->writeError = DataError{QStringLiteral("22003"), QStringLiteral("numeric field overflow"), {}, {}};
        data->calls.clear();
        NewProjectInput input;
        input.name = QStringLiteral("Gamma");
        const WriteOutcome outcome = QCoro::waitFor(create ? controller->createProjectAndStart(input)
                                                           : controller->addEntry(QStringLiteral("p1"), 2, 30));
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.reason, reason);
        // The one call is the refused write itself; a refresh after it would make it two.
        QCOMPARE(data->calls.size(), 1);
        QCOMPARE(state().projects.size(), projects);
        QVERIFY(!state().running && chimes.isEmpty());
    }

    void editingADurationWritesOnlyTheDuration()
    {
        signIn();
        QCoro::waitFor(controller->editDuration(QStringLiteral("e1"), 2, 15));
        // Two hours and 15 minutes are 8100 seconds. The update carries no other field, so the
        // rest of the entry is left as it is.
        QCOMPARE(data->callsTo("updateEntry"), QStringList{"updateEntry(e1,{\"duration_seconds\":8100})"});
    }

    // Stopping otherwise leaves the entry as paused. At sign-out the time is still written, once,
    // but neither that entry nor the one paused before may remain for the next user.
    void signOutStopsAndForgets()
    {
        data->lastStopped = entryOf(QStringLiteral("s1"), QStringLiteral("p1"), nowMs - 7200000, 600);
        signIn();
        startRunning(QStringLiteral("p1"));
        QCoro::waitFor(controller->stopForSignOut());
        QVERIFY(!state().running && !state().pausedEntry);
        QCOMPARE(data->callsTo("stopEntry").size(), 1);
    }
};

// No windows here: a core application is enough, as its event loop drives the ticker and the
// waits.
QTEST_GUILESS_MAIN(TestTrackingController)
#include "test_tracking_controller.moc"
