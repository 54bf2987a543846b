// The controller and the real data layer against the local backend through the fault proxy:
// requests dropped, answered 503, delayed or cut mid-answer on a seeded schedule, and offline
// stretches. Whatever happens on the way, every stop the controller showed ends up in the
// database exactly: no stop lost, no second counted twice.

#include "backend_client.h"
#include "backend_data_access.h"
#include "fault_proxy.h"
#include "local_backend_fixture.h"
#include "test_clock.h"
#include "tracking_controller.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUuid>
#include <memory>
#include <random>

using namespace tallyfern;
using tallyfern::test::FaultProxy;
using tallyfern::test::LocalBackendFixture;
using tallyfern::test::TestClock;

// Drives the tracking controller and the real data access through a proxy that makes requests
// fail, then reads the tables directly and compares them with what the controller showed.
// initTestCase builds one chain, from fixture to proxy to client to data access, and both tests
// share it along with the user, the clock and the outbox folder. Each test makes its own
// controller, lets it load while the proxy is fault-free, and only then turns faults on; both turn
// them off again before reading rows. Qt Test runs the slots in declaration order, and the first
// test relies on that.
class TestWriteFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> fixture;
    // Members are destroyed in reverse order, so the data access goes before the client it was
    // built on, the client before the proxy, and the proxy before the fixture behind it.
    std::unique_ptr<FaultProxy> proxy;
    std::unique_ptr<BackendClient> backend;
    std::unique_ptr<DataAccess> data;
    QTemporaryDir outboxFolder;
    QString userId;
    // The tests move this clock by hand through nowMs, so hours of tracked time pass without
    // waiting.
    TestClock time{QDateTime::currentMSecsSinceEpoch(), QTimeZone("Europe/Berlin")};

private slots:
    void initTestCase()
    {
        LocalBackendFixture::Options options = LocalBackendFixture::defaultOptions();
        // In seconds: 864000. The fault run moves the clock by at most 900 + 120 + 900 s per
        // cycle, so 200 cycles stay within 384000 s, about four and a half days.
        options.accessTokenLifetime = 10 * 24 * 3600;  // the run is about writes, not refreshes
        fixture = std::make_unique<LocalBackendFixture>(options);
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        userId = fixture->addUser(QStringLiteral("faults@example.com"), QStringLiteral("secret-pass-1"));
        QVERIFY(!userId.isEmpty());
        QVERIFY(fixture->execute(QStringLiteral("insert into projects (user_id, name, rate, color, billable, status) "
                                                "values ($1, 'Acme', 85, '#735b85', true, 'active')"),
                                 {userId}));

        // Only the client is given the proxy's address. The fixture existed before the proxy, so
        // its own execute and query calls bypass the faults.
        proxy = std::make_unique<FaultProxy>(fixture->projectUrl(), 13);
        BackendSettings settings;
        settings.projectUrl = proxy->url().toString();
        settings.publishableKey = fixture->publishableKey();
        BackendClientOptions clientOptions;
        // A fresh service name per run keeps a session stored by one run out of the next.
        clientOptions.keychainService = QStringLiteral("Tallyfern test ") + QUuid::createUuid().toString();
        backend = std::make_unique<BackendClient>(settings, time.clock(), clientOptions);
        const SignInResult signIn = QCoro::waitFor(
            backend->signInWithPassword(QStringLiteral("faults@example.com"), QStringLiteral("secret-pass-1")));
        QVERIFY2(signIn.session, qPrintable(signIn.error));
        data = std::make_unique<BackendDataAccess>(*backend, time.clock());
    }

    void startStopResumeThroughFaults()
    {
        constexpr int kCycles = 200;
        TrackingController controller(*data, time.clock());
        controller.outbox().setFolder(outboxFolder.path());
        controller.outbox().setBackoff({std::chrono::milliseconds(10), std::chrono::milliseconds(200)});
        controller.setSignedIn(true);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.state().loading, 20000);
        QCOMPARE(controller.outbox().user(), userId);
        // initTestCase inserted just this project. On an empty list value(0) yields a default
        // Project instead of asserting, and the name check below reports it.
        const Project acme = controller.state().projects.value(0);
        QCOMPARE(acme.name, QStringLiteral("Acme"));

        proxy->setFailureRate(0.3);
        // The fixed seed repeats the same sequence of durations on each run with the same standard
        // library. Both bounds of the range are inclusive.
        std::mt19937 random(13);
        const auto seconds = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        // Keyed by entry id, and a later stop replaces the earlier one: an entry shown with 300 s
        // and then 420 s keeps 420, the figure its row must hold.
        QHash<QString, qint64> shownAtLastStop;
        int failedStarts = 0;
        int offlineCycles = 0;
        int mostWaiting = 0;
        const auto stop = [&] {
            QCoro::waitFor(controller.stopTimer());
            QVERIFY(!controller.state().running);
            const PausedEntry paused = *controller.state().pausedEntry;
            shownAtLastStop.insert(paused.id, paused.duration);
            mostWaiting = std::max(mostWaiting, controller.outbox().size());
        };

        for (int cycle = 0; cycle < kCycles; ++cycle) {
            // Five cycles in every 25 run with the network cut.
            const bool offline = cycle % 25 >= 10 && cycle % 25 < 15;
            proxy->setOffline(offline);
            // Cycles 10 to 14, 35 to 39 and so on up to 185 to 189, which makes 40 of the 200.
            offlineCycles += offline ? 1 : 0;
            // The first offline cycle is number 10, so earlier cycles have already left a paused
            // entry to resume.
            if (offline && controller.state().pausedEntry) {
                QCoro::waitFor(controller.resumePaused());  // a write by id: kept, never refused
            } else {
                // A start cannot be kept for later: it is tried until the backend takes it.
                for (int attempt = 0; attempt < 200 && !controller.state().running; ++attempt) {
                    // Success is read from the state. The loop ends once the timer runs; after 200
                    // failed tries the check below reports the controller's notice.
                    QCoro::waitFor(controller.startTimer(acme));
                    if (!controller.state().running)
                        ++failedStarts;
                }
            }
            QVERIFY2(controller.state().running, qPrintable(controller.state().notice));
            // Steps are whole seconds, so the durations can be compared exactly with the stored
            // duration_seconds.
            time.nowMs += seconds(1, 900) * 1000;
            stop();
            // Time passes while paused. If the stored row counted this gap and the shown duration
            // did not, the surplus would appear as double-counted seconds.
            time.nowMs += seconds(1, 120) * 1000;
            QCoro::waitFor(controller.resumePaused());
            QVERIFY(controller.state().running);
            time.nowMs += seconds(1, 900) * 1000;
            stop();
        }

        // The network is back: the outbox drains.
        proxy->setOffline(false);
        proxy->setFailureRate(0);
        controller.outbox().deliverNow();
        // The rows may only be read once the outbox is empty, since a write still waiting would
        // look like a lost stop.
        QTRY_COMPARE_WITH_TIMEOUT(controller.outbox().size(), 0, 60000);

        int lostStops = 0;
        qint64 doubleCounted = 0;
        int unknownRows = 0;
        QStringList wrong;
        // Takes all of the user's entries, so this test has to run before
        // insertsRetriedAfterLostAnswers, whose entries for the same user would count here as
        // never shown.
        const QJsonArray rows = fixture->query(
            QStringLiteral("select id, duration_seconds, end_time from time_entries where user_id = $1"), {userId});
        for (const QJsonValue &value : rows) {
            const QJsonObject row = value.toObject();
            const QString id = row.value("id").toString();
            // The value is expected as a JSON string; toString() on a JSON number would give an
            // empty string and so 0.
            const qint64 stored = row.value("duration_seconds").toString().toLongLong();
            if (!shownAtLastStop.contains(id)) {
                ++unknownRows;
                wrong << QStringLiteral("%1 never shown, %2 s, end %3")
                             .arg(id)
                             .arg(stored)
                             .arg(row.value("end_time").isNull() ? "none" : "set");
                continue;
            }
            const qint64 shown = shownAtLastStop.value(id);
            // With 420 s shown, a stored 400 is a lost stop, while a stored 450 adds 30
            // double-counted seconds. A row without an end time is a lost stop whatever its
            // duration.
            if (row.value("end_time").isNull() || stored < shown)
                ++lostStops;
            doubleCounted += std::max<qint64>(0, stored - shown);
            if (stored != shown || row.value("end_time").isNull())
                wrong << QStringLiteral("%1 shown %2 s, stored %3 s").arg(id).arg(shown).arg(stored);
        }
        const FaultProxy::Figures &f = proxy->figures();
        // Logged ahead of the checks, so the figures are there when one of them fails.
        qInfo().noquote() << QStringLiteral(
                                 "cycles %1 (offline %2) | requests %3: passed %4, dropped %5, 503 %6, cut %7, "
                                 "delayed %8 | failed starts %9 | most writes waiting %10")
                                 .arg(kCycles)
                                 .arg(offlineCycles)
                                 .arg(f.requests)
                                 .arg(f.passed)
                                 .arg(f.dropped)
                                 .arg(f.answered503)
                                 .arg(f.cut)
                                 .arg(f.delayed)
                                 .arg(failedStarts)
                                 .arg(mostWaiting);
        qInfo().noquote() << QStringLiteral("entries %1 | lost stops %2 | seconds double-counted %3 | rows never shown %4")
                                 .arg(shownAtLastStop.size())
                                 .arg(lostStops)
                                 .arg(doubleCounted)
                                 .arg(unknownRows);
        // Checked first because it names the rows, ten at most; whatever raises a counter above
        // also adds a line here.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 10).join(QStringLiteral("; "))));
        QCOMPARE(lostStops, 0);
        QCOMPARE(doubleCounted, 0);
        QCOMPARE(controller.outbox().size(), 0);
    }

    // Every answer lost on its way back after the backend committed: each submission is sent again
    // with its id until it succeeds, as the form does, and makes exactly one row.
    void insertsRetriedAfterLostAnswers()
    {
        constexpr int kEntries = 50;
        constexpr int kProjects = 20;
        TrackingController controller(*data, time.clock());
        controller.outbox().setFolder(outboxFolder.path());
        controller.outbox().setBackoff({std::chrono::milliseconds(10), std::chrono::milliseconds(200)});
        // Inserted through the fixture before sign-in, so the project exists when the controller
        // loads. Its id also sets these entries apart from the first test's.
        const QString manual = fixture->query(QStringLiteral("insert into projects (user_id, name, status) values "
                                                             "($1, 'Manual', 'active') returning id"),
                                              {userId})
                                   .at(0)
                                   .toObject()
                                   .value("id")
                                   .toString();
        controller.setSignedIn(true);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.state().loading, 20000);
        // Set after loading, so the cuts hit only the submissions below.
        proxy->setCutOnly(true);
        proxy->setFailureRate(0.5);
        const auto newId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };

        int entryAttempts = 0;
        for (int i = 0; i < kEntries; ++i) {
            // Made once per submission, outside the retry loop. A new id on each attempt would add
            // a second row whenever the first had committed and only its answer was lost.
            const QString id = newId();
            bool done = false;
            // Both counters advance after the successful try too: an entry that fails twice and
            // then succeeds adds 3.
            for (int attempt = 0; attempt < 50 && !done; ++attempt, ++entryAttempts)
                done = QCoro::waitFor(controller.addEntry(id, manual, controller.selectedDate(), 0, 1 + i)).ok();
            QVERIFY(done);
        }
        int projectAttempts = 0;
        for (int i = 0; i < kProjects; ++i) {
            const QString id = newId();
            NewProjectInput input;
            input.name = QStringLiteral("Retried %1").arg(i);
            bool done = false;
            for (int attempt = 0; attempt < 50 && !done; ++attempt, ++projectAttempts)
                done = QCoro::waitFor(controller.createProjectAndStart(id, input)).ok();
            QVERIFY(done);
        }
        proxy->setCutOnly(false);
        proxy->setFailureRate(0);

        // Filtered by project, so entries belonging to the projects started above stay out of the
        // count.
        const int entries =
            fixture->query(QStringLiteral("select id from time_entries where project_id = $1"), {manual}).size();
        // Matches the name prefix given in the loop above, with no filter on the user.
        const int projects =
            fixture->query(QStringLiteral("select id from projects where name like 'Retried %'"), {}).size();
        qInfo().noquote() << QStringLiteral("entries %1 in %2 attempts, projects %3 in %4 attempts, answers cut %5")
                                 .arg(entries)
                                 .arg(entryAttempts)
                                 .arg(projects)
                                 .arg(projectAttempts)
                                 .arg(proxy->figures().cut);
        // Without a lost answer the attempts would be exactly 50 and 20, and the row counts would
        // prove nothing about retries.
        QVERIFY(entryAttempts > kEntries && projectAttempts > kProjects);  // answers were really lost
        // Equality catches both a duplicate row and a missing one.
        QCOMPARE(entries, kEntries);
        QCOMPARE(projects, kProjects);
    }
};

// Gives the tests a QCoreApplication, whose event loop the waits need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestWriteFaults)
#include "test_write_faults.moc"
