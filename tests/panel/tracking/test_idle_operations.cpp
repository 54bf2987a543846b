// The idle prompt's three answers on the tracking controller, against an in-memory data layer and a
// clock the test moves; a discard kept across a restart; the watcher started with the timer.

#include "fake_data_access.h"
#include "host_bridge.h"
#include "idle_store.h"
#include "idle_watcher.h"
#include "local_store.h"
#include "status_image.h"
#include "status_item_view.h"
#include "tracking_controller.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <memory>

using namespace tallyfern;
using tallyfern::test::FakeDataAccess;
using Chime = TrackingController::Chime;

namespace {

const QTimeZone zone("Europe/Berlin");
const qint64 wednesday = QDateTime(QDate(2024, 3, 6), QTime(15, 0), zone).toMSecsSinceEpoch();
constexpr qint64 minute = 60'000;

TimeEntry runningEntry(const QString &id, qint64 startMs, qint64 stored)
{
    TimeEntry e;
    e.id = id;
    e.project_id = QStringLiteral("p1");
    e.project_name = QStringLiteral("Acme");
    e.start_time = QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC).toString(Qt::ISODateWithMs);
    e.duration_seconds = stored;
    return e;
}

}  // namespace

class TestIdleOperations : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    qint64 nowMs = wednesday;
    std::unique_ptr<FakeDataAccess> data;
    std::unique_ptr<IdleStore> idle;
    std::unique_ptr<TrackingController> controller;
    QStringList chimes;

    Clock clock()
    {
        Clock c;
        c.nowMs = [this] { return nowMs; };
        c.zone = zone;
        return c;
    }
    const TrackingState &state() const { return controller->state(); }

    // A panel start: the stores read from disk, the controller signs in and loads.
    void startPanel()
    {
        controller.reset();
        idle = std::make_unique<IdleStore>(LocalStore(m_dir.path()), clock());
        controller = std::make_unique<TrackingController>(*data, clock());
        controller->setIdleStore(idle.get());
        controller->setChimePlayer([this](Chime kind) { chimes << (kind == Chime::Start ? "start" : "stop"); });
        controller->setSignedIn(true);
        QTRY_VERIFY(!state().loading);
    }

    // A timer on Acme that has run for the given minutes.
    void runFor(qint64 minutes)
    {
        QCoro::waitFor(controller->startTimer(state().projects.first()));
        nowMs += minutes * minute;
        QTRY_COMPARE(state().elapsedSeconds, minutes * 60);
        chimes.clear();
        data->calls.clear();
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        nowMs = wednesday;
        chimes.clear();
        data = std::make_unique<FakeDataAccess>();
        data->projects = {Project{"p1", "Acme", 85.0, "#735b85", true, std::nullopt, std::nullopt}};
        startPanel();
    }

    void cleanup()
    {
        QTest::qWait(20);  // let refreshes started without waiting settle
        controller.reset();
        idle.reset();
        data.reset();
    }

    void keepLeavesTheTimerAlone()
    {
        runFor(30);
        idle->markIdle(25 * 60);
        controller->keepIdle();
        QVERIFY(!idle->idleDetected());
        QVERIFY(state().running);
        QCOMPARE(state().elapsedSeconds, 1800);
        QVERIFY(data->calls.isEmpty());
    }

    void discard_data()
    {
        QTest::addColumn<qint64>("elapsedMinutes");
        QTest::addColumn<qint64>("idleMinutes");
        QTest::addColumn<qint64>("left");
        QTest::newRow("30 elapsed, 25 idle: 5 min left") << qint64(30) << qint64(25) << qint64(300);
        QTest::newRow("idle longer than elapsed: 0") << qint64(30) << qint64(40) << qint64(0);
    }
    void discard()
    {
        QFETCH(qint64, elapsedMinutes);
        QFETCH(qint64, idleMinutes);
        QFETCH(qint64, left);
        runFor(elapsedMinutes);
        idle->markIdle(int(idleMinutes * 60));
        controller->discardIdle();
        QCOMPARE(state().elapsedSeconds, left);
        QVERIFY(!idle->idleDetected());
        QVERIFY2(data->calls.isEmpty(), "nothing is written at the discard");

        nowMs += minute;  // and it counts on from there
        QTRY_COMPARE(state().elapsedSeconds, left + 60);
        const QString id = *state().activeEntryId;
        QCoro::waitFor(controller->stopTimer());
        QCOMPARE(data->callsTo("stopEntry"), QStringList{QStringLiteral("stopEntry(%1,%2)").arg(id).arg(left + 60)});
        QVERIFY2(!IdleStore(LocalStore(m_dir.path()), clock()).discard(), "the stop forgets the kept discard");
    }

    void discardWhenStoppedOnlyLowersTheFlag()
    {
        runFor(30);
        QCoro::waitFor(controller->stopTimer());
        data->calls.clear();
        idle->markIdle(25 * 60);
        controller->discardIdle();
        QVERIFY(!idle->idleDetected());
        QVERIFY(!state().running);
        QCOMPARE(state().pausedEntry->duration, 1800);
        QVERIFY(data->calls.isEmpty());
        QVERIFY(!idle->discard());
    }

    // Stopping at the moment the user left stores the time before it, and the status item shows the
    // entry paused there.
    void stopAtIdle()
    {
        HostBridge bridge;
        QImage icon;
        QString tooltip;
        bridge.setBuiltins({"tray|get_by_id", "tray|set_icon", "tray|set_title", "tray|set_tooltip", "tray|set_visible"},
                           [](const QString &, const Caller &) { return true; });
        bridge.addBuiltin("tray|get_by_id", {}, [](const QJsonObject &) {
            return QJsonValue(QJsonObject{{"id", "control-tray-v2"}, {"slot", "wide"}});
        });
        bridge.addBuiltin("tray|set_icon", {}, [&](const QJsonObject &args) {
            icon.loadFromData(QByteArray::fromBase64(args.value("icon").toString().toLatin1()), "PNG");
            return QJsonValue();
        });
        bridge.addBuiltin("tray|set_tooltip", {}, [&](const QJsonObject &args) {
            tooltip = args.value("tooltip").toString();
            return QJsonValue();
        });
        for (const char *op : {"tray|set_title", "tray|set_visible"})
            bridge.addBuiltin(QLatin1String(op), {}, [](const QJsonObject &) { return QJsonValue(); });
        StatusItemView view(bridge, *controller);
        QCoro::waitFor(view.start());

        runFor(30);
        const QString id = *state().activeEntryId;
        idle->markIdle(25 * 60);
        QCoro::waitFor(controller->stopAtIdle());
        QCOMPARE(data->callsTo("stopEntry"), QStringList{QStringLiteral("stopEntry(%1,300)").arg(id)});
        QVERIFY(!state().running);
        QCOMPARE(state().pausedEntry->id, id);
        QCOMPARE(state().pausedEntry->duration, 300);
        QCOMPARE(chimes, QStringList{"stop"});
        QVERIFY(!idle->idleDetected());
        QCOMPARE(data->callsTo("getEntriesForDate").size(), 1);  // the day is refreshed

        QTRY_COMPARE(tooltip, QStringLiteral("Acme \u2014 paused"));
        const QImage paused = QImage::fromData(renderStatusImage(false, "5:00", Appearance::Light).bytes, "PNG");
        QCOMPARE(icon.convertToFormat(QImage::Format_RGBA8888), paused.convertToFormat(QImage::Format_RGBA8888));
    }

    void stopAtIdleWhenAlreadyStopped()
    {
        runFor(30);
        QCoro::waitFor(controller->stopTimer());
        data->calls.clear();
        chimes.clear();
        idle->markIdle(25 * 60);
        QCoro::waitFor(controller->stopAtIdle());
        QVERIFY(data->callsTo("stopEntry").isEmpty());
        QCOMPARE(chimes, QStringList{"stop"});
        QCOMPARE(data->callsTo("getEntriesForDate").size(), 1);
        QVERIFY(!idle->idleDetected());
        QCOMPARE(state().pausedEntry->duration, 1800);  // the earlier stop's entry stays offered
    }

    // The clock moved 12.7 s past the last tick: the answer takes the clock as it stands.
    void answersReadTheClock_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("stopAtIdle") << true;
        QTest::newRow("discardIdle") << false;
    }
    void answersReadTheClock()
    {
        QFETCH(bool, stop);
        runFor(30);
        const QString id = *state().activeEntryId;
        idle->markIdle(25 * 60);
        nowMs += 12'700;  // no tick yet: the timer still shows 30:00
        QCOMPARE(state().elapsedSeconds, 1800);
        if (stop) {
            QCoro::waitFor(controller->stopAtIdle());
            QCOMPARE(data->callsTo("stopEntry"), QStringList{QStringLiteral("stopEntry(%1,312)").arg(id)});
            QCOMPARE(state().pausedEntry->duration, 312);
        } else {
            controller->discardIdle();
            QCOMPARE(state().elapsedSeconds, 312);
        }
    }

    // The watcher polls a host that answers the time since the user's last input; the prompt's
    // answers go to the controller. An answered stretch never comes back, and the latest absence
    // replaces the one shown.
    void answersStick_data()
    {
        QTest::addColumn<QString>("answer");          // "keep" or "discard"
        QTest::addColumn<qint64>("awayAgainMinutes");  // a second absence before the answer, 0: none
        QTest::addColumn<qint64>("shownSeconds");     // the stretch the answer is about
        QTest::addColumn<qint64>("elapsedAfter");     // the timer once the answer is given
        // Left 5 minutes in, back at 30 and answers before a poll saw the return: 25 minutes away.
        QTest::newRow("keep, then polls") << "keep" << qint64(0) << qint64(1500) << qint64(1800);
        QTest::newRow("discard, then polls") << "discard" << qint64(0) << qint64(1500) << qint64(300);
        // Back at 30:10 without answering, away again for 12 minutes: that stretch is shown.
        QTest::newRow("shorter absence while shown, discard") << "discard" << qint64(12) << qint64(720)
                                                               << qint64(1810 + 720 - 720);
        QTest::newRow("shorter absence while shown, keep") << "keep" << qint64(12) << qint64(720)
                                                            << qint64(1810 + 720);
    }
    void answersStick()
    {
        QFETCH(QString, answer);
        QFETCH(qint64, awayAgainMinutes);
        QFETCH(qint64, shownSeconds);
        QFETCH(qint64, elapsedAfter);
        qint64 lastInputMs = nowMs;
        int polls = 0;
        HostBridge bridge;
        bridge.addCommand("get_idle_time", {}, [&](const QJsonObject &) {
            ++polls;
            return QJsonValue((nowMs - lastInputMs) / 1000);
        });
        SleepClocks clocks{[this] { return nowMs; }, [this] { return nowMs; }};
        IdleWatcher watcher(bridge, *idle, clocks, std::chrono::milliseconds(1));
        const auto pollsPass = [&] {
            const int seen = polls;
            QTRY_VERIFY(polls >= seen + 3);
        };

        QCoro::waitFor(controller->startTimer(state().projects.first()));
        watcher.setRunning(true);
        nowMs += 5 * minute;
        lastInputMs = nowMs;  // leaves
        nowMs += 25 * minute;
        QTRY_COMPARE(idle->idleDurationSeconds(), 1500);
        if (awayAgainMinutes > 0) {
            lastInputMs = nowMs;  // back, the prompt not answered yet: the stretch shown stays
            nowMs += 10'000;
            pollsPass();
            QCOMPARE(idle->idleDurationSeconds(), 1500);
            lastInputMs = nowMs;
            nowMs += awayAgainMinutes * minute;
            pollsPass();
        }
        QVERIFY(idle->idleDetected());
        QCOMPARE(idle->idleDurationSeconds(), shownSeconds);

        lastInputMs = nowMs;  // the answer is an input
        if (answer == "keep")
            controller->keepIdle();
        else
            controller->discardIdle();
        QTRY_COMPARE(state().elapsedSeconds, elapsedAfter);
        nowMs += 10'000;
        pollsPass();
        QVERIFY2(!idle->idleDetected(), qPrintable(QString::number(idle->idleDurationSeconds())));
        if (answer == "discard") {
            controller->discardIdle();  // a second press finds nothing more to take off
            QTRY_COMPARE(state().elapsedSeconds, elapsedAfter + 10);
        }
        watcher.setRunning(false);
    }

    // A discard, then the panel restarts while the entry still runs: the recovered timer does not
    // count the discarded minutes again.
    void discardSurvivesRestart_data()
    {
        QTest::addColumn<qint64>("stored");        // the entry's stored duration when it began running here
        QTest::addColumn<qint64>("runMinutes");    // how long it has run in this panel
        QTest::addColumn<qint64>("idleMinutes");
        QTest::addColumn<qint64>("afterRestart");  // seconds shown 2 minutes after the restart
        // Started here: the recovery counts from the stored start, the discard moves it on.
        QTest::newRow("new entry, 30 run, 25 discarded") << qint64(0) << qint64(30) << qint64(25) << qint64(7 * 60);
        // Resumed earlier: the recovery shows the stored duration unless the discard went below it.
        QTest::newRow("resumed entry, discard below its stored time")
            << qint64(1200) << qint64(10) << qint64(25) << qint64(7 * 60);
        // Resumed here: the restart counts from the resume, so the discard shows as it did.
        QTest::newRow("resumed entry, discard within this run")
            << qint64(1200) << qint64(30) << qint64(25) << qint64(1500 + 120);
    }
    void discardSurvivesRestart()
    {
        QFETCH(qint64, stored);
        QFETCH(qint64, runMinutes);
        QFETCH(qint64, idleMinutes);
        QFETCH(qint64, afterRestart);
        // Started now when it had no stored time, long ago when it had.
        const TimeEntry entry = runningEntry("r1", stored == 0 ? nowMs : nowMs - 5 * 60 * minute, stored);
        data->running = entry;
        startPanel();
        QCOMPARE(state().elapsedSeconds, stored);
        nowMs += runMinutes * minute;
        QTRY_COMPARE(state().elapsedSeconds, stored + runMinutes * 60);
        idle->markIdle(int(idleMinutes * 60));
        controller->discardIdle();
        const qint64 shown = state().elapsedSeconds;

        nowMs += 2 * minute;
        data->running = entry;  // the fake hands its entry over when read
        startPanel();
        QCOMPARE(*state().activeEntryId, QStringLiteral("r1"));
        QCOMPARE(state().elapsedSeconds, afterRestart);
        QVERIFY(state().elapsedSeconds <= shown + 120);  // never more than the timer would have shown
        QVERIFY(idle->discard());  // kept for a further restart
    }

    // A paused 30-minute entry resumed here, 60 s of work, then the program is gone and starts
    // again: the resume record makes it count on from the resume. A record of another entry, user or
    // stored duration leaves the rule that counts from the stored duration, and is removed.
    void resumedEntrySurvivesRestart_data()
    {
        QTest::addColumn<QString>("recordUser");
        QTest::addColumn<QString>("recordEntry");
        QTest::addColumn<qint64>("storedAtRestart");
        QTest::addColumn<qint64>("shown");  // right after the restart
        QTest::newRow("same entry") << "user-1" << "s1" << qint64(1800) << qint64(1860);
        QTest::newRow("resumed elsewhere since") << "user-1" << "s1" << qint64(2400) << qint64(2400);
        QTest::newRow("another user's record") << "user-2" << "s1" << qint64(1800) << qint64(1800);
        QTest::newRow("another entry's record") << "user-1" << "s0" << qint64(1800) << qint64(1800);
    }
    void resumedEntrySurvivesRestart()
    {
        QFETCH(QString, recordUser);
        QFETCH(QString, recordEntry);
        QFETCH(qint64, storedAtRestart);
        QFETCH(qint64, shown);
        TimeEntry paused = runningEntry("s1", nowMs - 3 * 60 * minute, 1800);
        paused.end_time = QDateTime::fromMSecsSinceEpoch(nowMs - 150 * minute, Qt::UTC).toString(Qt::ISODateWithMs);
        data->lastStopped = paused;
        startPanel();
        QCOMPARE(state().pausedEntry->duration, 1800);
        QCoro::waitFor(controller->resumePaused());
        QCOMPARE(data->callsTo("resumeEntry"), QStringList{"resumeEntry(s1,1800)"});
        nowMs += minute;
        QTRY_COMPARE(state().elapsedSeconds, 1860);

        std::optional<ResumeRecord> record = idle->resumeRecord();
        QVERIFY(record);
        record->userId = recordUser;
        record->entryId = recordEntry;
        idle->keepResumeRecord(*record);
        data->running = runningEntry("s1", nowMs - 3 * 60 * minute, storedAtRestart);  // as the backend holds it
        startPanel();  // the controller went without a stop: killed
        QCOMPARE(*state().activeEntryId, QStringLiteral("s1"));
        QCOMPARE(state().elapsedSeconds, shown);
        QVERIFY(!idle->idleDetected());
        QVERIFY(data->callsTo("resetEntryStart").isEmpty());
        // The record now names this run, and a further restart counts the same.
        QCOMPARE(idle->resumeRecord()->entryId, QStringLiteral("s1"));
        QCOMPARE(idle->resumeRecord()->userId, QStringLiteral("user-1"));
        const QFileInfo file(m_dir.path() + QStringLiteral("/") + IdleStore::resumeKey);
        QVERIFY(file.permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(int(file.permissions() & 0x0077), 0);  // nothing for the group or others
        nowMs += minute;
        data->running = runningEntry("s1", nowMs - 3 * 60 * minute, storedAtRestart);
        startPanel();
        QCOMPARE(state().elapsedSeconds, shown + 60);

        QCoro::waitFor(controller->stopTimer());
        QVERIFY2(!IdleStore(LocalStore(m_dir.path()), clock()).resumeRecord(), "a stop removes the record");
    }

    // A timer left running, the program gone for 3 hours (threshold 10 minutes): the prompt offers
    // the 3 hours at the restart, for a never-paused entry too, and each answer treats it as time
    // away.
    void programGoneWhileRunning_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("stored");  // by the stop right after the answer
        QTest::newRow("discard") << "discard" << qint64(30 * 60);
        QTest::newRow("stop") << "stop" << qint64(30 * 60);
        QTest::newRow("keep") << "keep" << qint64(3 * 3600 + 30 * 60);
    }
    void programGoneWhileRunning()
    {
        QFETCH(QString, answer);
        QFETCH(qint64, stored);
        const qint64 startedAt = nowMs;
        QCoro::waitFor(controller->startTimer(state().projects.first()));
        const QString id = *state().activeEntryId;
        nowMs += 30 * minute;
        QTRY_COMPARE(state().elapsedSeconds, 1800);
        QTRY_COMPARE(idle->resumeRecord()->lastSeenAt, nowMs);  // renewed by the running clock

        nowMs += 3 * 60 * minute;
        data->running = runningEntry(id, startedAt, 0);
        startPanel();
        QCOMPARE(state().elapsedSeconds, 3 * 3600 + 1800);
        QVERIFY(idle->idleDetected());
        QCOMPARE(idle->idleDurationSeconds(), 3 * 3600);
        data->calls.clear();
        if (answer == "discard") {
            controller->discardIdle();
            QCoro::waitFor(controller->stopTimer());
        } else if (answer == "stop") {
            QCoro::waitFor(controller->stopAtIdle());
        } else {
            controller->keepIdle();
            QCoro::waitFor(controller->stopTimer());
        }
        QCOMPARE(data->callsTo("stopEntry"), QStringList{QStringLiteral("stopEntry(%1,%2)").arg(id).arg(stored)});
    }

    // The last seconds before a quit, a sleep or a shutdown are work, not time away: the record is
    // renewed then, between the running clock's once-a-minute renewals.
    void lastSeenAtQuitOrSleep_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("quit") << true;
        QTest::newRow("sleep or shutdown") << false;
    }
    void lastSeenAtQuitOrSleep()
    {
        QFETCH(bool, quit);
        const qint64 startedAt = nowMs;
        QCoro::waitFor(controller->startTimer(state().projects.first()));
        const QString id = *state().activeEntryId;
        nowMs += 30 * minute;
        QTRY_COMPARE(idle->resumeRecord()->lastSeenAt, nowMs);
        nowMs += 50'000;
        QTRY_COMPARE(state().elapsedSeconds, 1850);
        if (quit)
            QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        else
            controller->noteLastSeen();

        nowMs += 3 * 60 * minute;
        data->running = runningEntry(id, startedAt, 0);
        startPanel();
        QCOMPARE(idle->idleDurationSeconds(), 3 * 3600);
        controller->discardIdle();
        data->calls.clear();
        QCoro::waitFor(controller->stopTimer());
        QCOMPARE(data->callsTo("stopEntry"), QStringList{QStringLiteral("stopEntry(%1,1850)").arg(id)});
    }

    // A gap shorter than the threshold is no time away.
    void shortGapIsNoTimeAway()
    {
        QCoro::waitFor(controller->startTimer(state().projects.first()));
        const QString id = *state().activeEntryId;
        nowMs += 9 * minute;
        data->running = runningEntry(id, nowMs - 9 * minute, 0);
        startPanel();
        QCOMPARE(state().elapsedSeconds, 540);
        QVERIFY(!idle->idleDetected());
    }

    // The record is read defensively: anything but a whole record is none.
    void resumeRecordOnDisk_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("whole") << R"({"state":{"userId":"u","entryId":"r1","baseSeconds":60,"resumedAt":5,"lastSeenAt":7},"version":0})" << true;
        QTest::newRow("no user") << R"({"state":{"entryId":"r1","baseSeconds":60,"resumedAt":5,"lastSeenAt":7},"version":0})" << false;
        QTest::newRow("instant as text") << R"({"state":{"userId":"u","entryId":"r1","baseSeconds":60,"resumedAt":"5","lastSeenAt":7},"version":0})" << false;
        QTest::newRow("negative duration") << R"({"state":{"userId":"u","entryId":"r1","baseSeconds":-1,"resumedAt":5,"lastSeenAt":7},"version":0})" << false;
        QTest::newRow("not JSON") << "[" << false;
    }
    void resumeRecordOnDisk()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        LocalStore disk(m_dir.path());
        QVERIFY(disk.set(IdleStore::resumeKey, stored));
        const std::optional<ResumeRecord> record = IdleStore(disk, clock()).resumeRecord();
        QCOMPARE(record.has_value(), kept);
        if (kept)
            QCOMPARE(*record, (ResumeRecord{"u", "r1", 60, 5, 7}));
    }

    void keptDiscardOfAnotherRunIsForgotten()
    {
        data->running = runningEntry("r1", nowMs, 0);
        startPanel();
        nowMs += 30 * minute;
        QTRY_COMPARE(state().elapsedSeconds, 1800);
        idle->markIdle(25 * 60);
        controller->discardIdle();

        data->running = runningEntry("r2", nowMs - 10 * minute, 0);  // stopped elsewhere, another runs
        startPanel();
        QCOMPARE(state().elapsedSeconds, 600);
        QVERIFY(!idle->discard());
        QVERIFY(!IdleStore(LocalStore(m_dir.path()), clock()).discard());
    }

    // The kept discard is read defensively: anything but a whole record is no discard.
    void discardRecordOnDisk_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("whole") << R"({"state":{"entryId":"r1","baseSeconds":0,"startReference":1709733600000},"version":0})" << true;
        QTest::newRow("not JSON") << "{state" << false;
        QTest::newRow("no entry") << R"({"state":{"baseSeconds":0,"startReference":1709733600000},"version":0})" << false;
        QTest::newRow("negative base") << R"({"state":{"entryId":"r1","baseSeconds":-5,"startReference":1709733600000},"version":0})" << false;
        QTest::newRow("reference as text") << R"({"state":{"entryId":"r1","baseSeconds":0,"startReference":"1709733600000"},"version":0})" << false;
        QTest::newRow("fractional reference") << R"({"state":{"entryId":"r1","baseSeconds":0,"startReference":1.5},"version":0})" << false;
        QTest::newRow("another version") << R"({"state":{"entryId":"r1","baseSeconds":0,"startReference":1709733600000},"version":1})" << false;
    }
    void discardRecordOnDisk()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        LocalStore disk(m_dir.path());
        QVERIFY(disk.set(IdleStore::discardKey, stored));
        const std::optional<IdleDiscard> discard = IdleStore(disk, clock()).discard();
        QCOMPARE(discard.has_value(), kept);
        if (kept)
            QCOMPARE(*discard, (IdleDiscard{"r1", 0, 1709733600000}));
    }

    // Started with the timer: a poll at once, the next 10 s later; none while nothing runs.
    void watcherFollowsTheTimer()
    {
        HostBridge bridge;
        QElapsedTimer sinceStart;
        QList<qint64> polledAt;
        bridge.addCommand("get_idle_time", {}, [&](const QJsonObject &) {
            polledAt << sinceStart.elapsed();
            return QJsonValue(0);
        });
        controller->watchIdle(bridge);
        QTest::qWait(50);
        QVERIFY(polledAt.isEmpty());

        sinceStart.start();
        QCoro::waitFor(controller->startTimer(state().projects.first()));
        QCOMPARE(polledAt.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(polledAt.size(), 2, 12000);
        const qint64 period = polledAt.at(1) - polledAt.at(0);
        QVERIFY2(period >= 9500, qPrintable(QString::number(period)));  // a coarse timer may be 5 % early

        QCoro::waitFor(controller->stopTimer());
        idle->setThreshold(20);  // a change while stopped asks nothing
        QTest::qWait(50);
        QCOMPARE(polledAt.size(), 2);
        controller.reset();  // its watcher knows this bridge
    }
};

QTEST_MAIN(TestIdleOperations)
#include "test_idle_operations.moc"
