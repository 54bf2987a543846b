// The controller with the real data layer against the local backend: what ends up in the database.

#include "backend_client.h"
#include "backend_data_access.h"
#include "instant.h"
#include "local_backend_fixture.h"
#include "test_clock.h"
#include "tracking_controller.h"

#include <QTest>
#include <QTimeZone>
#include <QUuid>
#include <memory>

using namespace tallyfern;
using tallyfern::test::LocalBackendFixture;
using tallyfern::test::TestClock;

// Runs the controller, the data layer and the client as one chain against a local backend, then
// reads the time_entries row back with SQL, so that what was stored is checked apart from what the
// controller reports. The setup slot must run first: it creates the user and a project, signs the
// client in and builds the data layer from which the test makes its controllers. Client, data
// layer and controllers share one clock, which the test advances by hand, so durations can be
// compared exactly.
class TestControllerBackend : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> fixture;
    // Members are destroyed in reverse order: the data layer goes before the client it was built
    // on, and both before the fixture.
    std::unique_ptr<BackendClient> backend;
    std::unique_ptr<DataAccess> data;
    TestClock time{QDateTime::currentMSecsSinceEpoch(), QTimeZone("Europe/Berlin")};

    QJsonObject row(const QString &id)
    {
        // Without a matching row, at(0) is undefined and the result is an empty object, so its
        // fields read as undefined rather than null.
        return fixture->query(QStringLiteral("select * from time_entries where id = $1"), {id}).at(0).toObject();
    }

    // The stored span must equal the tracked time, counted from the entry's first start.
    void verifyStopped(const QString &id, qint64 seconds)
    {
        const QJsonObject stored = row(id);
        QCOMPARE(stored.value("duration_seconds").toString().toLongLong(), seconds);
        const auto start = parseInstant(stored.value("start_time").toString());
        const auto end = parseInstant(stored.value("end_time").toString());
        QVERIFY2(start && end, qPrintable(stored.value("end_time").toString()));
        // Pauses must not show in the span: at the second stop the clock stands 72 s after the
        // start (5 + 60 + 7), yet 12000 ms are expected.
        QCOMPARE(*end - *start, seconds * 1000);
    }

    std::unique_ptr<TrackingController> signedInController()
    {
        auto controller = std::make_unique<TrackingController>(*data, time.clock());
        controller->setSignedIn(true);
        // Loading finishes through the event loop, so this waits up to 10 s; callers must check
        // for null.
        if (!QTest::qWaitFor([&] { return !controller->state().loading; }, 10000))
            return nullptr;
        return controller;
    }

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<LocalBackendFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        const QString user = fixture->addUser(QStringLiteral("timer@example.com"), QStringLiteral("secret-pass-1"));
        QVERIFY(!user.isEmpty());
        QVERIFY(fixture->execute(QStringLiteral("insert into projects (user_id, name, rate, color, billable, status) "
                                                "values ($1, 'Acme', 85, '#735b85', true, 'active')"),
                                 {user}));

        BackendSettings settings;
        settings.projectUrl = fixture->projectUrl().toString();
        settings.publishableKey = fixture->publishableKey();
        BackendClientOptions options;
        // A fresh UUID gives each run its own keychain service name, so runs do not share stored
        // sessions.
        options.keychainService = QStringLiteral("Tallyfern test ") + QUuid::createUuid().toString();
        backend = std::make_unique<BackendClient>(settings, time.clock(), options);
        const SignInResult signIn =
            QCoro::waitFor(backend->signInWithPassword(QStringLiteral("timer@example.com"), QStringLiteral("secret-pass-1")));
        QVERIFY2(signIn.session, qPrintable(signIn.error));
        data = std::make_unique<BackendDataAccess>(*backend, time.clock());
    }

    void startStopResumeStopThenRecover()
    {
        auto controller = signedInController();
        QVERIFY(controller);
        QCOMPARE(controller->state().projects.size(), 1);
        QVERIFY(!controller->state().running && !controller->state().pausedEntry);

        QCoro::waitFor(controller->startTimer(controller->state().projects.first()));
        QVERIFY(controller->state().running);
        const QString id = *controller->state().activeEntryId;
        // A null end_time marks a running entry; a missing row would give undefined and fail here.
        QCOMPARE(row(id).value("end_time"), QJsonValue());

        time.nowMs += 5000;
        QTRY_COMPARE(controller->state().elapsedSeconds, 5);
        QCoro::waitFor(controller->stopTimer());
        verifyStopped(id, 5);

        time.nowMs += 60000;  // time paused is not tracked
        QCoro::waitFor(controller->resumePaused());
        QCOMPARE(*controller->state().activeEntryId, id);
        QCOMPARE(row(id).value("end_time"), QJsonValue());
        time.nowMs += 7000;
        QTRY_COMPARE(controller->state().elapsedSeconds, 12);
        QCoro::waitFor(controller->stopTimer());
        verifyStopped(id, 12);
        QCOMPARE(controller->state().dayEntries.size(), 1);  // refreshed after the stop
        QCOMPARE(controller->state().dayEntries.first().duration_seconds, 12);

        // Running again when the program restarts: the new controller takes the timer up from the
        // stored duration.
        QCoro::waitFor(controller->resumePaused());
        // Destroyed without a stop, so the row stays open with 12 s stored.
        controller.reset();
        time.nowMs += 3000;
        auto restarted = signedInController();
        QVERIFY(restarted);
        QVERIFY(restarted->state().running);
        QCOMPARE(*restarted->state().activeEntryId, id);
        // The 3 s without a controller are not counted: no idle store is set here, so recovery
        // shows the stored 12, not 15.
        QCOMPARE(restarted->state().elapsedSeconds, 12);
        QCOMPARE(restarted->state().activeProject->name, QStringLiteral("Acme"));
        time.nowMs += 2000;
        QTRY_COMPARE(restarted->state().elapsedSeconds, 14);
        QCoro::waitFor(restarted->stopTimer());
        verifyStopped(id, 14);
    }
};

QTEST_GUILESS_MAIN(TestControllerBackend)
#include "test_controller_backend.moc"
