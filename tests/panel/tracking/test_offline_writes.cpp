// The controller when the backend cannot be reached or refuses: what it shows, what it keeps in
// the outbox (on disk), and what it does once the backend answers again. The data layer is the
// in-memory one, made to fail; the outbox is the real one over a temporary folder.

#include "controller_fixture.h"
#include "pending_write.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tallyfern;
using tallyfern::test::ControllerFixture;
using tallyfern::test::dataError;
using tallyfern::test::project;
using Kind = DataError::Kind;

namespace {

TimeEntry entryOf(const QString &id, const QString &projectId, qint64 startMs, qint64 stored)
{
    TimeEntry e;
    e.id = id;
    e.project_id = projectId;
    e.start_time = QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC).toString(Qt::ISODateWithMs);
    e.duration_seconds = stored;
    e.project_name = QStringLiteral("Acme");
    return e;
}

}  // namespace

class TestOfflineWrites : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    std::unique_ptr<ControllerFixture> f;

    const TrackingState &state() const { return f->controller.state(); }
    Outbox &outbox() { return f->controller.outbox(); }

    // A fresh controller over the same outbox folder, as after a restart.
    void makeController()
    {
        f = std::make_unique<ControllerFixture>();
        f->data.projects = {project(QStringLiteral("p1"), QStringLiteral("Acme"))};
        outbox().setFolder(folder.path());
        outbox().setBackoff({std::chrono::milliseconds(20), std::chrono::milliseconds(80)});
    }

    void startRunning()
    {
        QCoro::waitFor(f->controller.startTimer(state().projects.first()));
        QVERIFY(state().running);
    }

    QByteArray queueFile() const
    {
        QFile file(folder.path() + QStringLiteral("/outbox-user-1.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        QVERIFY(folder.isValid());
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        makeController();
    }

    void cleanup()
    {
        QTest::qWait(20);
        f.reset();
    }

    // A stop that cannot reach the backend, or finds the session gone, stops here at once and
    // waits on disk under its user; it goes out when the backend answers.
    void unsavedStopWaitsAndIsDelivered_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("could not reach") << int(Kind::Unreachable);
        QTest::newRow("signed out") << int(Kind::SignedOut);
    }
    void unsavedStopWaitsAndIsDelivered()
    {
        QFETCH(int, kind);
        QVERIFY(f->signIn());
        startRunning();
        f->time.nowMs += 95000;
        f->data.byIdError = dataError(Kind(kind));
        QCoro::waitFor(f->controller.stopTimer());

        QVERIFY(!state().running);
        QCOMPARE(state().pausedEntry->duration, 95);
        QVERIFY(state().notice.isEmpty());  // nothing refused: no line but the offline one
        QCOMPARE(outbox().size(), 1);
        QVERIFY(outbox().stopPending(state().pausedEntry->id));
        const QByteArray stored = queueFile();
        QVERIFY(stored.contains("\"user\": \"user-1\""));
        QVERIFY(stored.contains("\"op\": \"stop\""));
        QVERIFY(!stored.contains("token") && !stored.contains("password"));

        // Retried with the backoff while it fails, then delivered once the backend answers.
        QTRY_VERIFY(f->data.callsTo("stopEntry").size() >= 3);
        f->data.byIdError.reset();
        QTRY_COMPARE(outbox().size(), 0);
        QCOMPARE(f->data.callsTo("stopEntry").last(), QStringLiteral("stopEntry(100,95)"));
        QVERIFY(!QFile::exists(folder.path() + QStringLiteral("/outbox-user-1.json")));
    }

    // Writes for an entry whose earlier write waits go behind it, even once the backend answers.
    void laterWritesWaitBehindEarlierOnes()
    {
        QVERIFY(f->signIn());
        startRunning();
        f->time.nowMs += 60000;
        f->data.byIdError = dataError(Kind::Unreachable);
        QCoro::waitFor(f->controller.stopTimer());
        QCoro::waitFor(f->controller.resumePaused());

        QVERIFY(state().running);  // resumed here, as the user asked
        QCOMPARE(outbox().size(), 2);
        QTRY_VERIFY(f->data.callsTo("stopEntry").size() >= 3);
        QVERIFY(f->data.callsTo("resumeEntry").isEmpty());  // never sent ahead of the stop
        f->data.byIdError.reset();
        QTRY_COMPARE(outbox().size(), 0);
        QCOMPARE(f->data.callsTo("resumeEntry"), QStringList{"resumeEntry(100,60)"});
        QVERIFY(f->data.calls.lastIndexOf("stopEntry(100,60)") < f->data.calls.indexOf("resumeEntry(100,60)"));
    }

    // A kept write survives a restart and is delivered under its own user only.
    void keptWritesSurviveARestartForTheirUserOnly()
    {
        QVERIFY(f->signIn());
        startRunning();
        f->time.nowMs += 30000;
        f->data.byIdError = dataError(Kind::Unreachable);
        QCoro::waitFor(f->controller.stopTimer());
        QCOMPARE(outbox().size(), 1);

        makeController();
        f->data.userId = QStringLiteral("someone-else");
        QVERIFY(f->signIn());
        QCOMPARE(outbox().size(), 0);
        QTest::qWait(100);
        QVERIFY(f->data.callsTo("stopEntry").isEmpty());
        QVERIFY(!queueFile().isEmpty());  // still there for its user

        makeController();
        QVERIFY(f->signIn());
        QTRY_COMPARE(outbox().size(), 0);
        QCOMPARE(f->data.callsTo("stopEntry"), QStringList{"stopEntry(100,30)"});
    }

    // A stop still on its way when its user signs out, and failing after, joins that user's queue
    // file beside what already waits there, and goes out at their next sign-in.
    void writeRacingASignOutIsKeptForItsUser()
    {
        QVERIFY(f->signIn());
        startRunning();
        f->time.nowMs += 30000;
        f->data.byIdError = dataError(Kind::Unreachable);
        QCoro::waitFor(f->controller.stopTimer());  // one stop already waiting in the file
        QCOMPARE(outbox().size(), 1);
        startRunning();
        f->time.nowMs += 15000;
        f->data.stopDelayMs = 200;
        auto stop = f->controller.stopTimer();
        QTest::qWait(20);
        f->controller.setSignedIn(false);
        QCoro::waitFor(std::move(stop));
        QCOMPARE(outbox().size(), 0);
        const std::optional<PendingWrites> kept = decodePendingWrites(queueFile());
        QVERIFY(kept);
        QCOMPARE(kept->writes.size(), 2);

        f->data.byIdError.reset();
        f->data.stopDelayMs = 0;
        f->data.calls.clear();
        makeController();
        QVERIFY(f->signIn());
        QTRY_COMPARE(outbox().size(), 0);
        const QStringList stops = f->data.callsTo("stopEntry");
        QCOMPARE(stops.size(), 2);
        QVERIFY2(stops.at(0).endsWith(QLatin1String(",30)")) && stops.at(1).endsWith(QLatin1String(",15)")),
                 qPrintable(stops.join(' ')));
    }

    // Before a sign-out the waiting writes get a bounded time to go out; what cannot stays on
    // disk for the user's next sign-in.
    void drainBeforeSignOut_data()
    {
        QTest::addColumn<bool>("backendBack");
        QTest::newRow("delivered in time") << true;
        QTest::newRow("still unreachable: kept") << false;
    }
    void drainBeforeSignOut()
    {
        QFETCH(bool, backendBack);
        QVERIFY(f->signIn());
        startRunning();
        f->data.byIdError = dataError(Kind::Unreachable);
        outbox().setBackoff({std::chrono::minutes(1), std::chrono::minutes(1)});
        QCoro::waitFor(f->controller.stopForSignOut());
        QCOMPARE(outbox().size(), 1);
        if (backendBack)
            f->data.byIdError.reset();
        QCOMPARE(QCoro::waitFor(outbox().drain(std::chrono::milliseconds(300))), backendBack);
        f->controller.setSignedIn(false);
        QCOMPARE(queueFile().isEmpty(), backendBack);
        QCOMPARE(outbox().size(), 0);  // nobody's queue is open while signed out
    }

    // Start-up finds the entry running in the backend, but its stop waits: it is offered paused
    // at the stopped duration and never resumed.
    void pendingStopIsNotRecoveredAsRunning()
    {
        QVERIFY(f->signIn());
        startRunning();
        f->time.nowMs += 40000;
        f->data.byIdError = dataError(Kind::Unreachable);
        QCoro::waitFor(f->controller.stopTimer());

        makeController();
        f->data.byIdError = dataError(Kind::Unreachable);
        f->data.running = entryOf(QStringLiteral("100"), QStringLiteral("p1"), f->time.nowMs - 3600000, 0);
        QVERIFY(f->signIn());
        QVERIFY(!state().running);
        QCOMPARE(state().pausedEntry->id, QStringLiteral("100"));
        QCOMPARE(state().pausedEntry->duration, 40);
        QVERIFY(f->data.callsTo("resetEntryStart").isEmpty());
    }

    // The day list and the week's sums show what the backend will hold once the waiting writes are in.
    void readsShowPendingWrites()
    {
        f->data.dayEntries = {entryOf(QStringLiteral("a"), QStringLiteral("p1"), f->time.nowMs - 7200000, 600),
                              entryOf(QStringLiteral("b"), QStringLiteral("p1"), f->time.nowMs - 3600000, 300)};
        QVERIFY(f->signIn());
        QTRY_COMPARE(state().dayEntries.size(), 2);
        f->data.byIdError = dataError(Kind::Unreachable);
        outbox().setBackoff({std::chrono::minutes(1), std::chrono::minutes(1)});
        QCoro::waitFor(f->controller.editDuration(QStringLiteral("a"), 1, 0));
        QCoro::waitFor(f->controller.removeEntry(QStringLiteral("b")));

        QCOMPARE(outbox().size(), 2);
        QCOMPARE(state().dayEntries.size(), 1);
        QCOMPARE(state().dayEntries.first().id, QStringLiteral("a"));
        QCOMPARE(state().dayEntries.first().duration_seconds, 3600);

        QCoro::waitFor(f->controller.refreshDay());
        QCOMPARE(f->data.weekPending.durations, (QHash<QString, qint64>{{QStringLiteral("a"), 3600}}));
        QCOMPARE(f->data.weekPending.deleted, QSet<QString>{QStringLiteral("b")});
    }

    // A start is never kept: nothing runs, and one line says why until the next action.
    void failedStartShowsWhyUntilTheNextAction_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("notice");
        QTest::newRow("could not reach") << int(Kind::Unreachable)
                                         << "Could not start the timer: could not reach the server";
        QTest::newRow("signed out") << int(Kind::SignedOut) << "Could not start the timer: signed out";
        QTest::newRow("refused") << int(Kind::Refused) << "Could not start the timer: project is archived";
    }
    void failedStartShowsWhyUntilTheNextAction()
    {
        QFETCH(int, kind);
        QFETCH(QString, notice);
        QVERIFY(f->signIn());
        f->data.startError = dataError(Kind(kind), QStringLiteral("project is archived"));
        QCoro::waitFor(f->controller.startTimer(state().projects.first()));
        QVERIFY(!state().running);
        QCOMPARE(state().notice, notice);
        QCOMPARE(outbox().size(), 0);

        f->data.startError.reset();
        QCoro::waitFor(f->controller.startTimer(state().projects.first()));
        QVERIFY(state().running);
        QVERIFY(state().notice.isEmpty());
    }

    // A write the backend refuses is not kept; the line says why.
    void refusedWriteIsShownAndDropped()
    {
        QVERIFY(f->signIn());
        startRunning();
        f->data.byIdError = dataError(Kind::Refused, QStringLiteral("new row violates row-level security"));
        QCoro::waitFor(f->controller.stopTimer());
        QVERIFY(!state().running);
        QCOMPARE(outbox().size(), 0);
        QCOMPARE(state().notice, QStringLiteral("Not saved: new row violates row-level security"));
    }

    // A kept write refused once it is delivered is dropped with the same line.
    void keptWriteRefusedLaterIsShownAndDropped()
    {
        QVERIFY(f->signIn());
        startRunning();
        f->data.byIdError = dataError(Kind::Unreachable);
        QCoro::waitFor(f->controller.stopTimer());
        QCOMPARE(outbox().size(), 1);
        f->data.byIdError = dataError(Kind::Refused, QStringLiteral("permission denied"));
        QTRY_COMPARE(outbox().size(), 0);
        QCOMPARE(state().notice, QStringLiteral("Not saved: permission denied"));
    }

    // A focus refresh that fails keeps the lists shown.
    void failedFocusRefreshKeepsTheLists()
    {
        f->data.clients = {Client{QStringLiteral("c1"), QStringLiteral("Acme Corp")}};
        QVERIFY(f->signIn());
        QCOMPARE(state().clients.size(), 1);
        f->data.listsError = dataError(Kind::Unreachable);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^focus refresh projects failed: "));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^focus refresh clients failed: "));
        QCoro::waitFor(f->controller.focusRefresh());
        QCOMPARE(state().projects.size(), 1);
        QCOMPARE(state().clients.size(), 1);
    }

    // The session ends while the start-up load waits for the running entry: nothing it brings
    // back starts a timer.
    void signOutDuringTheStartUpLoadStartsNothing()
    {
        f->data.running = entryOf(QStringLiteral("r1"), QStringLiteral("p1"), f->time.nowMs - 600000, 0);
        f->data.loadDelayMs = 100;
        f->controller.setSignedIn(true);
        QTest::qWait(20);
        f->controller.setSignedIn(false);
        QTest::qWait(200);
        QVERIFY(!state().running);
        QVERIFY(!state().activeEntryId);
        QVERIFY(f->data.callsTo("getLastStoppedEntry").isEmpty());
    }

    // A failed read of the last stopped entry leaves the paused entry as it was.
    void failedSeedKeepsThePausedEntry()
    {
        QVERIFY(f->signIn());
        startRunning();
        f->time.nowMs += 12000;
        QCoro::waitFor(f->controller.stopTimer());
        const PausedEntry before = *state().pausedEntry;

        f->data.seedError = dataError(Kind::Unreachable);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to seed last-active entry: "));
        QCoro::waitFor(f->controller.initialLoad());
        QCOMPARE(state().pausedEntry, std::optional<PausedEntry>(before));
    }
};

QTEST_GUILESS_MAIN(TestOfflineWrites)
#include "test_offline_writes.moc"
