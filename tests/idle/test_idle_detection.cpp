// The idle watcher against a bridge whose get_idle_time answers from a simulated machine: its awake
// clock, the time it spent suspended and the user's last input. Also the prompt's minutes label.

#include "host_bridge.h"
#include "idle_label.h"
#include "idle_store.h"
#include "idle_watcher.h"
#include "local_store.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QCoro/QCoroTimer>
#include <memory>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

// Drives an IdleWatcher through scripted polls in simulated time. Each Step moves the fake clocks
// and supplies one answer of get_idle_time; the watcher combines that answer with the gap between
// its two clocks and reports to the IdleStore, where the tests read the result. Only the bridge
// handler moves the clocks, so hours of absence pass in milliseconds of real polling. init()
// builds a fresh store and bridge for each test row, and a test makes its watcher afterwards,
// because the watcher is constructed from both.
constexpr qint64 minute = 60'000;

// One poll: the machine first runs awake (and sleeps) for a while, then the host answers.
struct Step {
    qint64 awakeMs = 0;
    qint64 asleepMs = 0;
    // Kept as raw JSON so that a script can also answer with text, null or an object.
    QJsonValue answer;
};

}  // namespace

// Lets a list of steps be a column type in a data table. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(QList<Step>)

class TestIdleDetection : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared in order of dependence: members are destroyed in reverse, so the watcher goes
    // before the bridge and store it was built on.
    std::unique_ptr<IdleStore> store;
    std::unique_ptr<HostBridge> bridge;
    std::unique_ptr<IdleWatcher> watcher;
    qint64 awakeMs = 0;
    qint64 asleepMs = 0;
    QList<Step> steps;         // consumed one per poll
    QList<QJsonObject> asked;  // the arguments of every poll

    void makeWatcher(std::chrono::milliseconds period)
    {
        // The first clock runs on through suspension and the second stands still, so their
        // difference grows only by time asleep. After 10 s awake and 30 min asleep they read
        // 1,810,000 and 10,000 ms, which leaves 1,800,000 ms of sleep.
        SleepClocks clocks{[this] { return awakeMs + asleepMs; }, [this] { return awakeMs; }};
        watcher = std::make_unique<IdleWatcher>(*bridge, *store, clocks, period);
    }

    // Polls until every step is answered, then stops.
    void runSteps()
    {
        // The 1 ms period is real time and only sets how fast the script is consumed. The
        // simulated time between polls comes from the steps.
        makeWatcher(1ms);
        watcher->setRunning(true);
        QTRY_VERIFY(steps.isEmpty());
        watcher->setRunning(false);
    }

private slots:
    void init()
    {
        awakeMs = 0;
        asleepMs = 0;
        steps.clear();
        asked.clear();
        Clock clock;
        // Wall time goes on while the machine sleeps, so both counters are added to a fixed start.
        clock.nowMs = [this] { return 1'750'000'000'000 + awakeMs + asleepMs; };
        store = std::make_unique<IdleStore>(LocalStore(m_dir.path()), clock);
        // The stores of all rows share one directory, so the threshold of 10 minutes is set anew
        // and does not depend on what an earlier row chose.
        store->setThreshold(10);
        bridge = std::make_unique<HostBridge>();
        bridge->addCommand(QStringLiteral("get_idle_time"), {}, [this](const QJsonObject &args) {
            asked << args;
            // The timer may fire again before runSteps() stops it. Such a poll gets 0 and moves no
            // clock.
            if (steps.isEmpty())
                return QJsonValue(0);
            const Step step = steps.takeFirst();
            // The clocks move before the answer is returned, so the count describes the machine as
            // it is after the step.
            awakeMs += step.awakeMs;
            asleepMs += step.asleepMs;
            return step.answer;
        });
    }

    void cleanup()
    {
        // The watcher goes first, while the bridge and store it was given still exist.
        watcher.reset();
        bridge.reset();
        store.reset();
    }

    // The user leaves at once and is back at work 5 s after the given minutes; a poll every 10 s.
    void awayForAWhile_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("awayMinutes");
        QTest::addColumn<QString>("label");
        QTest::newRow("threshold 10, away 25") << 10 << 25 << "25 minutes";
        QTest::newRow("away 65") << 10 << 65 << "1h 5m";
        QTest::newRow("threshold 1, away one minute") << 1 << 1 << "1 minute";
    }
    void awayForAWhile()
    {
        QFETCH(int, threshold);
        QFETCH(int, awayMinutes);
        QFETCH(QString, label);
        store->setThreshold(threshold);
        // The extra 5 s put the return between two polls. For 25 minutes it is at 1,505,000 ms:
        // the poll at 1,500,000 still answers 1500 s, and the one at 1,510,000 answers 1.
        const qint64 back = awayMinutes * minute + 5000;
        // The first step moves no clock, so awakeMs equals t at every poll. Polling goes on for
        // two minutes after the return to show that the recorded absence stays as it was.
        for (qint64 t = 0; t <= back + 2 * minute; t += 10'000)
            steps << Step{t == 0 ? 0 : 10'000, 0, t < back ? t / 1000 : 1};  // back at work
        qint64 firstRaisedAt = -1;
        connect(store.get(), &IdleStore::idleDetectedChanged, this, [&] {
            if (store->idleDetected() && firstRaisedAt < 0)
                firstRaisedAt = awakeMs;
        });

        runSteps();
        QVERIFY(store->idleDetected());
        QCOMPARE(idleMinutesLabel(idleMinutes(store->idleDurationSeconds())), label);
        // For threshold 10 this is 600,000 ms, the poll that answers exactly 600 s, so reaching
        // the threshold is enough.
        QCOMPARE(firstRaisedAt, threshold * minute);  // the first poll at the threshold
    }

    void thresholdChangePollsAtOnce()
    {
        store->setThreshold(15);
        steps = {Step{0, 0, 720}, Step{0, 0, 720}};
        // With an hour between timer polls, a second poll within the test can only come from the
        // change of threshold.
        makeWatcher(1h);
        watcher->setRunning(true);
        QTRY_COMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).value("threshold_seconds").toInteger(), 900);
        QVERIFY(!store->idleDetected());

        // The same 720 s lie below 15 minutes (900 s) but above 10 (600 s), so asking again is
        // what raises the flag.
        store->setThreshold(10);
        QTRY_COMPARE(asked.size(), 2);
        QCOMPARE(asked.at(1).value("threshold_seconds").toInteger(), 600);
        QVERIFY(store->idleDetected());
        QCOMPARE(store->idleDurationSeconds(), 720);
    }

    // Time suspended between two polls: the host's count leaves it out, the watcher puts it back.
    void suspendedGap_data()
    {
        QTest::addColumn<QList<Step>>("polls");
        QTest::addColumn<int>("expected");  // -1: no flag
        const qint64 sleep30 = 30 * minute;
        // The count fell from 120 to 2, so input ended the absence. The result is the last count
        // before the sleep plus the sleep, 1920 s.
        QTest::newRow("woken by input: last idle + 30 min")
            << QList<Step>{{0, 0, 120}, {10'000, sleep30, 2}} << 120 + 1800;
        QTest::newRow("left untouched: the count goes on, plus the sleep")
            << QList<Step>{{0, 0, 120}, {10'000, sleep30, 130}} << 130 + 1800;
        // 120 s before, 10 s awake and 1800 s asleep already make 1930, so adding the sleep again
        // would give 3730.
        QTest::newRow("a count that already holds the sleep is not added twice")
            << QList<Step>{{0, 0, 120}, {10'000, sleep30, 1930}} << 1930;
        QTest::newRow("away on after waking: the stretch grows from there")
            << QList<Step>{{0, 0, 120}, {10'000, sleep30, 130}, {10'000, 0, 140}} << 140 + 1800;
        QTest::newRow("later polls after the return leave it")
            << QList<Step>{{0, 0, 120}, {10'000, sleep30, 2}, {10'000, 0, 12}, {10'000, 0, 1}} << 120 + 1800;
        // After the first sleep the total is 70 + 300 = 370 s, below the 600 s threshold. Only
        // with both sleeps, 80 + 600 = 680 s, is the flag raised.
        QTest::newRow("two sleeps in one absence add up")
            << QList<Step>{{0, 0, 60}, {10'000, 5 * minute, 70}, {10'000, 5 * minute, 80}} << 80 + 600;
        QTest::newRow("a short sleep stays below the threshold")
            << QList<Step>{{0, 0, 120}, {10'000, 5 * minute, 2}} << -1;
        QTest::newRow("nothing can tell (always 0): the sleep alone")
            << QList<Step>{{0, 0, 0}, {10'000, sleep30, 0}} << 1800;
        // Without a gap between the clocks, a falling count only means that the user came back
        // after 500 s, which is under the threshold.
        QTest::newRow("no sleep, the count restarted: nothing") << QList<Step>{{0, 0, 500}, {10'000, 0, 3}} << -1;
    }
    void suspendedGap()
    {
        QFETCH(QList<Step>, polls);
        QFETCH(int, expected);
        steps = polls;
        runSteps();
        QCOMPARE(store->idleDetected(), expected >= 0);
        if (expected >= 0)
            QCOMPARE(store->idleDurationSeconds(), expected);
    }

    // Answers that are no count of seconds change nothing, and the next good one still counts.
    void unusableAnswersAreIgnored_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::newRow("text") << QJsonValue("900");
        // The magnitude would pass the 600 s threshold, so a dropped sign would show up as a flag.
        QTest::newRow("negative") << QJsonValue(-900);
        QTest::newRow("fraction") << QJsonValue(900.5);
        QTest::newRow("null") << QJsonValue();
        QTest::newRow("object") << QJsonValue(QJsonObject{{"seconds", 900}});
    }
    void unusableAnswersAreIgnored()
    {
        QFETCH(QJsonValue, answer);
        steps = {Step{0, 0, answer}};
        runSteps();
        QVERIFY(!store->idleDetected());
        // runSteps() makes a second watcher on the same store, so a bad answer must leave nothing
        // in the store that hinders the 660 s from being recorded.
        steps = {Step{0, 0, 660}};
        runSteps();
        QCOMPARE(store->idleDurationSeconds(), 660);
    }

    // An answer that arrives after the timer stopped is dropped; no poll follows the stop.
    void stoppingEndsThePolls()
    {
        bridge = std::make_unique<HostBridge>();
        int polls = 0;
        int answered = 0;
        bridge->addCommand(QStringLiteral("get_idle_time"), {}, [&polls, &answered](QJsonObject) -> QCoro::Task<QJsonValue> {
            ++polls;
            QTimer delay;
            delay.setSingleShot(true);
            // Each answer takes 50 ms against a 5 ms poll period, so a stop right after the start
            // leaves an answer pending.
            delay.start(50);
            co_await delay;
            ++answered;
            co_return QJsonValue(3600);
        });
        makeWatcher(5ms);
        watcher->setRunning(true);
        // The first poll is made inside setRunning(), before the event loop gets a turn.
        QCOMPARE(polls, 1);
        watcher->setRunning(false);
        // Long enough for the pending answer to arrive and for many timer periods to pass.
        QTest::qWait(150);
        QCOMPARE(polls, 1);
        QVERIFY(!store->idleDetected());

        watcher->setRunning(true);  // running again: polls at once
        QCOMPARE(polls, 2);
        QTRY_VERIFY(store->idleDetected());
        QCOMPARE(store->idleDurationSeconds(), 3600);
        // The poll still waiting for its answer ends here, not with the test program.
        watcher->setRunning(false);
        // The handler counts through references to this function's locals, so no call may still be
        // waiting when the function returns.
        QTRY_COMPARE(answered, polls);
    }

    void minutesLabel_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("label");
        QTest::newRow("nothing") << qint64(0) << "0 minutes";
        QTest::newRow("29 s rounds down") << qint64(29) << "0 minutes";
        QTest::newRow("30 s rounds up") << qint64(30) << "1 minute";
        QTest::newRow("one minute") << qint64(60) << "1 minute";
        QTest::newRow("90 s") << qint64(90) << "2 minutes";
        QTest::newRow("12 minutes") << qint64(720) << "12 minutes";
        QTest::newRow("59 min 29 s") << qint64(3569) << "59 minutes";
        // Seconds are rounded to whole minutes before hours are split off: 3570 s is 59.5 minutes,
        // which becomes 60 and so "1h 0m", not "60 minutes".
        QTest::newRow("59 min 30 s is an hour") << qint64(3570) << "1h 0m";
        QTest::newRow("65 minutes") << qint64(3900) << "1h 5m";
        QTest::newRow("a day") << qint64(86400) << "24h 0m";
        QTest::newRow("negative") << qint64(-120) << "0 minutes";
    }
    void minutesLabel()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, label);
        QCOMPARE(idleMinutesLabel(idleMinutes(seconds)), label);
    }
};

QTEST_GUILESS_MAIN(TestIdleDetection)
#include "test_idle_detection.moc"
