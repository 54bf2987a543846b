// The tracking controller against an in-memory data layer and a clock the test moves.

#include "controller_fixture.h"
#include "recovery.h"

#include <QTest>
#include <memory>

using namespace tallyfern;
using tallyfern::test::ControllerFixture;
using tallyfern::test::project;
using Chime = TrackingController::Chime;

namespace {

// Builds an entry the way the data layer hands it over: the start goes in as UTC text with
// milliseconds, while the tests reckon in epoch milliseconds. No end time is set here; a test that
// needs one sets it afterwards.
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

// Drives the controller through its public calls and checks three things: the state it shows, the
// calls the data layer recorded, and the chimes. Backend content has to be in place before
// signIn(), because the start-up load reads it then. Time passes for the controller only when a
// test moves nowMs; real waiting just lets timers and delayed answers run.
class TestTrackingController : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> f;
    // Chimes in the order they were played. Tests clear it after their setup, so that what remains
    // comes from the action under test.
    QStringList chimes;

    // The state changes under this reference with the next action, so a test that needs an earlier
    // value, such as the id of the entry about to be stopped, copies it first.
    const TrackingState &state() const { return f->controller.state(); }

    // Looks the project up in the list the controller has loaded, so it works only after signIn().
    // It leaves a "start" in chimes and a startEntry call in the record.
    void startRunning(const QString &projectId)
    {
        const Project *p = nullptr;
        for (const Project &candidate : state().projects)
            if (candidate.id == projectId)
                p = &candidate;
        // Keeps a null pointer from being dereferenced when the id is not in the list. A failing
        // QVERIFY returns from this helper only: the calling test is marked failed but runs on.
        QVERIFY(p);
        QCoro::waitFor(f->controller.startTimer(*p));
        QVERIFY(state().running);
    }

private slots:
    // Qt Test calls this before each test and each data row, so no state, recorded call or chime
    // carries over from one row to the next.
    void init()
    {
        chimes.clear();
        f = std::make_unique<ControllerFixture>();
        // The order counts as well as the ids: tests take Acme as first() and the other project as
        // at(1).
        f->data.projects = {project(QStringLiteral("p1"), QStringLiteral("Acme")),
                            project(QStringLiteral("p2"), QStringLiteral("Beta"), std::nullopt)};
        // The player belongs to the controller just made, so it has to be set again for each
        // fixture. A kind other than Start is recorded as "stop".
        f->controller.setChimePlayer([this](Chime kind) { chimes << (kind == Chime::Start ? "start" : "stop"); });
    }

    // Also runs after a failed test, so the fixture is not torn down under refreshes that are
    // still under way when a check returns early.
    void cleanup()
    {
        QTest::qWait(20);  // let refreshes started without waiting settle
        f.reset();
    }

    // Negative minutes put the start in the future. The start is reset only where no usable time
    // can be had from the entry: a negative stored duration, or a future start with nothing
    // stored.
    void recovery_data()
    {
        QTest::addColumn<qint64>("startMinutesAgo");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint64>("base");
        QTest::addColumn<QString>("name");

        QTest::newRow("start in the future") << qint64(-10) << qint64(0) << true << true << qint64(0) << qint64(0) << "Acme";
        // Another computer's clock ran ahead when it resumed the entry: its stored time is kept.
        QTest::newRow("start in the future, stored 45 min: continues, nothing written")
            << qint64(-10) << qint64(2700) << true << false << qint64(2700) << qint64(2700) << "Acme";
        QTest::newRow("negative stored duration") << qint64(30) << qint64(-5) << true << true << qint64(0) << qint64(0) << "Acme";
        // With nothing stored, the time since the start is the time worked: 90 * 60 = 5400
        // seconds, on a base of 0.
        QTest::newRow("stored 0, started 90 min ago") << qint64(90) << qint64(0) << true << false << qint64(5400) << qint64(0) << "Acme";
        // The 300 minutes since the start would be 18000 seconds, but a positive stored time wins:
        // elapsed and base are both 1200, and the gap is not counted.
        QTest::newRow("resumed earlier: continues from the stored time")
            << qint64(300) << qint64(1200) << true << false << qint64(1200) << qint64(1200) << "Acme";
        // The project id is not in the loaded list, so the name has to come from the entry itself.
        // The timer is still recovered, at 10 * 60 = 600 seconds.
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

        // Subtracting a negative number of minutes moves the start ahead: -10 gives now plus
        // 600000 ms.
        f->data.running = entryOf(QStringLiteral("r1"), listed ? QStringLiteral("p1") : QStringLiteral("gone"),
                                f->time.nowMs - startMinutesAgo * 60000, stored, listed ? QStringLiteral("Acme") : QStringLiteral("Old"));
        // A stopped entry is on offer too, so the check that it was never read shows a choice by
        // the controller and not an empty backend.
        f->data.lastStopped = entryOf(QStringLiteral("s1"), QStringLiteral("p1"), f->time.nowMs - 7200000, 60);
        QVERIFY(f->signIn());

        QVERIFY(state().running);
        QCOMPARE(*state().activeEntryId, QStringLiteral("r1"));
        QCOMPARE(state().elapsedSeconds, elapsed);
        QCOMPARE(state().baseSeconds, base);
        QCOMPARE(state().activeProject->name, name);
        QCOMPARE(f->data.callsTo("resetEntryStart"), reset ? QStringList{"resetEntryStart(r1)"} : QStringList{});
        QVERIFY2(!state().pausedEntry && f->data.callsTo("getLastStoppedEntry").isEmpty(),
                 "a recovered timer leaves the paused entry alone");
        // Chimes answer a start or stop by the user; picking up a timer at sign-in is silent.
        QVERIFY(chimes.isEmpty());

        // The ticker recomputes from the clock: five seconds later it shows five more.
        f->time.nowMs += 5000;
        QTRY_COMPARE(state().elapsedSeconds, elapsed + 5);
    }

    void seeding_data()
    {
        QTest::addColumn<QString>("projectId");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<qint64>("duration");
        QTest::newRow("active project: paused") << "p1" << qint64(600) << true << qint64(600);
        // Clamped: -20 seconds stored is offered as 0, so a later resume would not count from
        // below zero.
        QTest::newRow("negative stored time reads as 0") << "p1" << qint64(-20) << true << qint64(0);
        // The duration in this row is not compared, since seeding() looks at it only when a paused
        // entry is expected.
        QTest::newRow("inactive project: idle") << "gone" << qint64(600) << false << qint64(0);
    }
    // With no running entry in the backend, the start-up load falls back to the last stopped one
    // and offers it paused, without starting it.
    void seeding()
    {
        QFETCH(QString, projectId);
        QFETCH(qint64, stored);
        QFETCH(bool, paused);
        QFETCH(qint64, duration);
        f->data.lastStopped = entryOf(QStringLiteral("s1"), projectId, f->time.nowMs - 7200000, stored);
        QVERIFY(f->signIn());
        QVERIFY(!state().running);
        QCOMPARE(state().pausedEntry.has_value(), paused);
        if (paused) {
            QCOMPARE(state().pausedEntry->id, QStringLiteral("s1"));
            QCOMPARE(state().pausedEntry->duration, duration);
            QCOMPARE(state().pausedEntry->project.name, QStringLiteral("Acme"));
        }
    }

    // Both presses come before the event loop runs again. The first is held 50 ms at the backend,
    // so the second meets a start in progress and has to return without a second entry or chime.
    void secondQuickStartDoesNothing()
    {
        QVERIFY(f->signIn());
        f->data.startDelayMs = 50;
        const Project acme = state().projects.first();
        // A QCoro task runs at the call up to its first suspension, so both starts are already
        // under way before either is waited for, and the order of the waits does not matter.
        auto first = f->controller.startTimer(acme);
        auto second = f->controller.startTimer(acme);
        QCoro::waitFor(std::move(second));
        QCoro::waitFor(std::move(first));
        QCOMPARE(f->data.callsTo("startEntry").size(), 1);
        QCOMPARE(chimes, QStringList{"start"});
        QVERIFY(state().running && !state().busy);
    }

    // A switch is a stop followed by a start. When the start fails, the stop stands: the old entry
    // is written with its 42 seconds and offered as paused, and nothing runs.
    void failedStartLeavesThePreviousTimerStopped()
    {
        QVERIFY(f->signIn());
        startRunning(QStringLiteral("p1"));
        // Copied now, because the failed switch clears activeEntryId.
        const QString previous = *state().activeEntryId;
        f->time.nowMs += 42000;
        QTRY_COMPARE(state().elapsedSeconds, 42);
        chimes.clear();
        f->data.startError = test::dataError(DataError::Kind::Unreachable);
        QCoro::waitFor(f->controller.startTimer(state().projects.at(1)));

        QCOMPARE(f->data.callsTo("stopEntry"), QStringList{QStringLiteral("stopEntry(%1,42)").arg(previous)});
        QVERIFY(!state().running && !state().activeEntryId && state().elapsedSeconds == 0);
        QCOMPARE(chimes, QStringList{"stop"});  // no start chime
        QCOMPARE(state().pausedEntry->id, previous);
        QCOMPARE(state().pausedEntry->duration, 42);
        QVERIFY(!state().busy);
    }

    // The row is going away, so there is no duration to save: the timer ends with a delete alone,
    // without a stop write or a chime.
    void deletingTheRunningEntry()
    {
        QVERIFY(f->signIn());
        startRunning(QStringLiteral("p1"));
        const QString running = *state().activeEntryId;
        chimes.clear();
        QCoro::waitFor(f->controller.removeEntry(running));
        QVERIFY(!state().running);
        QVERIFY(f->data.callsTo("stopEntry").isEmpty());
        QVERIFY(chimes.isEmpty());
        QCOMPARE(f->data.callsTo("deleteEntry"), QStringList{QStringLiteral("deleteEntry(%1)").arg(running)});
    }

    void deletingThePausedEntryClearsIt()
    {
        f->data.lastStopped = entryOf(QStringLiteral("s1"), QStringLiteral("p1"), f->time.nowMs - 7200000, 60);
        QVERIFY(f->signIn());
        QVERIFY(state().pausedEntry);
        QCoro::waitFor(f->controller.removeEntry(QStringLiteral("s1")));
        QVERIFY(!state().pausedEntry);
    }

    // Offsets count back from the current week, 0, and days from Monday, 0. Two weeks before
    // Monday 4 March is 19 February, and day 2 of that week is Wednesday the 21st.
    void weekNavigation()
    {
        QVERIFY(f->signIn());
        f->data.calls.clear();
        f->controller.nextWeek();  // the current week is the last one
        QCOMPARE(state().weekOffset, 0);
        QVERIFY(f->data.calls.isEmpty());
        f->controller.previousWeek();
        f->controller.previousWeek();
        QCOMPARE(state().weekOffset, -2);
        QCOMPARE(state().selectedDay, 2);  // the day stays
        // previousWeek() returns without waiting for its reads, so the check has to let the event
        // loop run.
        QTRY_VERIFY(f->data.calls.contains("getWeekHours(2024-02-19)"));
        QVERIFY(f->data.calls.contains("getEntriesForDate(2024-02-21)"));
        f->controller.nextWeek();
        QCOMPARE(state().weekOffset, -1);
    }

    void addingOnAPastDay()
    {
        QVERIFY(f->signIn());
        f->controller.selectDay(0);  // Monday 4 March
        // Cleared after selectDay(), whose own read of that day would otherwise stand first and
        // also satisfy the refresh check below.
        f->data.calls.clear();
        QVERIFY(QCoro::waitFor(f->controller.addEntry(QStringLiteral("e-new"), QStringLiteral("p1"), QDate(2024, 3, 4), 1, 30)).ok());
        // The hours and minutes go out as seconds, 3600 + 1800 = 5400, and the project's name is
        // sent with its id. The write comes before any read, so the refresh can show the new
        // entry.
        QCOMPARE(f->data.calls.first(), QStringLiteral("addManualEntry(p1,Acme,2024-03-04,5400)"));
        QVERIFY(f->data.calls.contains("getEntriesForDate(2024-03-04)"));  // refreshed after the write
        QVERIFY(!state().running && chimes.isEmpty());
    }

    // Play on another row is a switch: the running entry is stopped first, then the row is resumed
    // from its stored time. The clock stands still here, so the first entry is stopped at 0
    // seconds.
    void playOnAnotherRowWhileRunning()
    {
        TimeEntry other = entryOf(QStringLiteral("b"), QStringLiteral("p2"), f->time.nowMs - 3600000, 1800, "Beta");
        f->data.dayEntries = {other};
        QVERIFY(f->signIn());
        // togglePlay() gets only an id, so the row has to be in the day list before it is pressed.
        QTRY_COMPARE(state().dayEntries.size(), 1);
        startRunning(QStringLiteral("p1"));
        const QString first = *state().activeEntryId;
        chimes.clear();

        QCoro::waitFor(f->controller.togglePlay(QStringLiteral("b")));
        QCOMPARE(f->data.callsTo("stopEntry"), QStringList{QStringLiteral("stopEntry(%1,0)").arg(first)});
        QCOMPARE(f->data.callsTo("resumeEntry"), QStringList{"resumeEntry(b,1800)"});
        QCOMPARE(*state().activeEntryId, QStringLiteral("b"));
        QCOMPARE(state().elapsedSeconds, 1800);
        QCOMPARE(state().baseSeconds, 1800);
        // The reference is set back by the stored time, so that now minus the reference gives the
        // whole count: 1800 seconds at the moment of resuming.
        QCOMPARE(*state().startReference, f->time.nowMs - 1800 * 1000);
        QCOMPARE(state().pausedEntry->id, first);
        QCOMPARE(chimes, (QStringList{"stop", "start"}));

        QCoro::waitFor(f->controller.togglePlay(QStringLiteral("b")));  // pause on the running row stops it
        QVERIFY(!state().running);
        QCOMPARE(state().pausedEntry->id, QStringLiteral("b"));
    }

    // The stored 600 seconds go out with the resume and the count goes on from there. The same
    // entry is then both running and paused in the state.
    void resumingThePausedEntry()
    {
        f->data.lastStopped = entryOf(QStringLiteral("s1"), QStringLiteral("p1"), f->time.nowMs - 7200000, 600);
        QVERIFY(f->signIn());
        QCoro::waitFor(f->controller.resumePaused());
        QCOMPARE(f->data.callsTo("resumeEntry"), QStringList{"resumeEntry(s1,600)"});
        QVERIFY(state().running);
        QCOMPARE(state().elapsedSeconds, 600);
        QCOMPARE(*state().startReference, f->time.nowMs - 600000);
        QCOMPARE(chimes, QStringList{"start"});
        QVERIFY(state().pausedEntry);  // untouched while it runs
    }

    // Two reads overlap and the older one answers last. Its Wednesday rows must not replace
    // Tuesday's, because the selected day has changed since it was sent.
    void staleRefreshIsDropped()
    {
        const TimeEntry wednesdayEntry = entryOf(QStringLiteral("w"), QStringLiteral("p1"), f->time.nowMs, 60);
        const TimeEntry tuesdayEntry = entryOf(QStringLiteral("t"), QStringLiteral("p1"), f->time.nowMs - 86400000, 60);
        f->data.entriesByDay = {{QDate(2024, 3, 6), {wednesdayEntry}}, {QDate(2024, 3, 5), {tuesdayEntry}}};
        QVERIFY(f->signIn());
        QTRY_COMPARE(state().dayEntries.value(0).id, QStringLiteral("w"));

        f->data.readDelayMs = 50;
        auto refresh = f->controller.refreshDay();  // reads Wednesday
        f->data.readDelayMs = 0;
        f->controller.selectDay(1);                 // the user moves to Tuesday meanwhile
        QCoro::waitFor(std::move(refresh));
        QTRY_COMPARE(state().dayEntries.value(0).id, QStringLiteral("t"));
        // Longer than the 50 ms delay, so a late Wednesday answer would have landed by the second
        // check.
        QTest::qWait(80);
        QCOMPARE(state().dayEntries.value(0).id, QStringLiteral("t"));
    }

    // A slow answer is the user's time: the count starts at the press, not when the answer comes.
    // A switch stops the entry before at the press, and the new one counts from the same instant.
    void slowAnswerIsCounted_data()
    {
        QTest::addColumn<bool>("resume");
        QTest::addColumn<bool>("switching");
        QTest::newRow("start") << false << false;
        QTest::newRow("resume") << true << false;
        QTest::newRow("start, switching from a running entry") << false << true;
    }
    // The clock jumps 3 seconds at 100 ms, while the first answer is due at 300 ms. Counting from
    // the answer would give 0; counting from the press gives 3, or 603 for the resumed entry. In
    // the switching row the old entry is stopped at its 10 seconds, not 13, and the new one takes
    // the 3.
    void slowAnswerIsCounted()
    {
        QFETCH(bool, resume);
        QFETCH(bool, switching);
        f->data.lastStopped = entryOf(QStringLiteral("s1"), QStringLiteral("p1"), f->time.nowMs - 3600000, 600);
        f->data.lastStopped->end_time = f->data.lastStopped->start_time;
        QVERIFY(f->signIn());
        QVERIFY(state().pausedEntry);
        QString before;
        if (switching) {
            startRunning(QStringLiteral("p2"));
            before = *state().activeEntryId;
            f->time.nowMs += 10'000;
            f->data.calls.clear();
        }
        f->data.startDelayMs = f->data.resumeDelayMs = f->data.stopDelayMs = 300;
        QTimer::singleShot(100, this, [this] { f->time.nowMs += 3000; });  // while an answer is on its way
        if (resume)
            QCoro::waitFor(f->controller.resumePaused());
        else
            startRunning(QStringLiteral("p1"));
        QVERIFY(state().running);
        QTRY_COMPARE(state().elapsedSeconds, (resume ? 600 : 0) + 3);
        if (switching)
            QCOMPARE(f->data.callsTo("stopEntry"), QStringList{QStringLiteral("stopEntry(%1,10)").arg(before)});
    }

    // An entry from an earlier week is not continued: its project gets a new entry today, and the
    // view returns to the current week and Wednesday so that the new row is in sight.
    void startOnTodayJumpsBack()
    {
        TimeEntry monday = entryOf(QStringLiteral("m"), QStringLiteral("p2"), f->time.nowMs - 2 * 86400000, 900, "Beta");
        f->data.entriesByDay = {{QDate(2024, 2, 26), {monday}}};
        QVERIFY(f->signIn());
        f->controller.previousWeek();
        f->controller.selectDay(0);
        QTRY_COMPARE(state().dayEntries.value(0).id, QStringLiteral("m"));

        QCoro::waitFor(f->controller.startOnToday(QStringLiteral("m")));
        QCOMPARE(state().weekOffset, 0);
        QCOMPARE(state().selectedDay, 2);
        QCOMPARE(f->data.callsTo("startEntry"), QStringList{"startEntry(p2,Beta)"});
        QVERIFY(state().running);
        QVERIFY(f->data.callsTo("resumeEntry").isEmpty());
    }

    void createProjectThenStart()
    {
        QVERIFY(f->signIn());
        NewProjectInput input;
        input.name = QStringLiteral("Gamma");
        input.rate = QStringLiteral("abc");
        QVERIFY(QCoro::waitFor(f->controller.createProjectAndStart(QStringLiteral("p-new"), input)).ok());
        // The new project goes to the front of the list, ahead of Acme and Beta.
        QCOMPARE(state().projects.first().name, QStringLiteral("Gamma"));
        // The rate is present but not a number, which is different from a project with no rate at
        // all, where the optional is empty.
        QVERIFY(std::isnan(*state().projects.first().rate));  // text that is no number goes out as null
        QCOMPARE(state().activeProject->name, QStringLiteral("Gamma"));
    }

    // A refused write tells why, and nothing more happens: no new project, no timer, no refresh.
    void refusedWritesTellWhy_data()
    {
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("reason");
        const QString refusal = QStringLiteral("numeric field overflow");
        QTest::newRow("add entry") << false << refusal;
        QTest::newRow("create project") << true << refusal;
    }
    void refusedWritesTellWhy()
    {
        QFETCH(bool, create);
        QFETCH(QString, reason);
        QVERIFY(f->signIn());
        const qsizetype projects = state().projects.size();
        f->data.writeError = DataError{QStringLiteral("22003"), QStringLiteral("numeric field overflow"), {}, {}};
        f->data.calls.clear();
        NewProjectInput input;
        input.name = QStringLiteral("Gamma");
        // Only the chosen branch is evaluated, so a single write is attempted per row.
        const WriteResult outcome = QCoro::waitFor(create ? f->controller.createProjectAndStart(QStringLiteral("p-new"), input)
                                                          : f->controller.addEntry(QStringLiteral("e-new"), QStringLiteral("p1"),
                                                                                   QDate(2024, 3, 6), 2, 30));
        QVERIFY(!outcome.ok());
        QCOMPARE(outcome.error().reason(), reason);
        // The refused write is the only call: no start follows a failed create, and no refresh
        // follows a failed add.
        QCOMPARE(f->data.calls.size(), 1);
        QCOMPARE(state().projects.size(), projects);
        QVERIFY(!state().running && chimes.isEmpty());
    }

    // 2 * 3600 + 15 * 60 = 8100. The update holds that one field, so the start and the project in
    // the backend stay as they are. The entry need not be in the day list for the write to go out.
    void editingADurationWritesOnlyTheDuration()
    {
        QVERIFY(f->signIn());
        QCoro::waitFor(f->controller.editDuration(QStringLiteral("e1"), 2, 15));
        QCOMPARE(f->data.callsTo("updateEntry"), QStringList{"updateEntry(e1,{\"duration_seconds\":8100})"});
    }

    // An ordinary stop leaves the stopped entry paused. This one writes the stop once and then
    // clears the paused entry too, so nothing of this user is left on offer for the next one.
    void signOutStopsAndForgets()
    {
        f->data.lastStopped = entryOf(QStringLiteral("s1"), QStringLiteral("p1"), f->time.nowMs - 7200000, 600);
        QVERIFY(f->signIn());
        startRunning(QStringLiteral("p1"));
        QCoro::waitFor(f->controller.stopForSignOut());
        QVERIFY(!state().running && !state().pausedEntry);
        QCOMPARE(f->data.callsTo("stopEntry").size(), 1);
    }
};

// Runs the tests on a QCoreApplication: they need an event loop for timers and coroutines, but no
// display.
QTEST_GUILESS_MAIN(TestTrackingController)
#include "test_tracking_controller.moc"
