// Requests from other programs, as the host hands them to the panel, run on the controller; the
// answers and the reported changes of state, against a bridge whose host side records them.

#include "control_endpoint.h"
#include "fake_data_access.h"
#include "host_bridge.h"
#include "tracking_controller.h"

#include <QTest>
#include <QTimeZone>
#include <memory>

using namespace tallyfern;
using tallyfern::test::FakeDataAccess;

// Each test row gets a fresh set of objects from init. Requests go in as bridge events and come
// back as control_reply and control_status commands, which the handlers here write into the fields
// below.
class TestControlEndpoint : public QObject {
    Q_OBJECT

    qint64 nowMs = QDateTime(QDate(2024, 3, 6), QTime(15, 0), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch();
    std::unique_ptr<FakeDataAccess> data;
    std::unique_ptr<TrackingController> controller;
    std::unique_ptr<HostBridge> bridge;
    // Works on references to the bridge, the controller and the data, so it is built last and
    // destroyed first.
    std::unique_ptr<ControlEndpoint> endpoint;
    // Kept by id because replies can overtake each other: a refused second start answers while the
    // first still waits.
    QHash<int, QJsonObject> replies;  // by request id
    QList<QJsonObject> reports;       // control_status, in order
    QStringList panelCalls;
    // What the bridge answers to window|is_visible; tests set it to stand for an open or hidden
    // panel.
    bool panelVisible = false;
    // Not reset by init. Tests that emit events themselves use ids 50 and 60, which must differ
    // from those request() hands out in the same test. In a full run it has used 32 by the time 50
    // is needed.
    int nextId = 1;

    // Time stands still unless a test adds to nowMs: the function reads the field at each call.
    // The fixed zone keeps the weekday the same on machines set to other zones.
    Clock clock()
    {
        Clock c;
        c.nowMs = [this] { return nowMs; };
        c.zone = QTimeZone("Europe/Berlin");
        return c;
    }

    // Sends a request as the host does and waits for the panel's reply.
    QJsonObject request(const QString &what, const QString &project = {})
    {
        const int id = nextId++;
        QJsonObject event{{"id", id}, {"request", what}};
        if (!project.isEmpty())
            event.insert("project", project);
        // The event has no return value; the answer arrives later through the control_reply
        // command, which fills replies.
        bridge->emitEvent("control-request", event);
        // After five seconds without a reply the caller gets an error text of its own, so its
        // comparison fails readably and the run goes on.
        if (!QTest::qWaitFor([&] { return replies.contains(id); }, 5000))
            return {{"error", "no reply"}};
        return replies.value(id);
    }

    // Looks at running first, so a paused entry counts only while no timer runs. It doesn't know
    // about sessions: signed out reads as "idle".
    static QString stateOf(const TrackingState &state)
    {
        return state.running ? "running" : state.pausedEntry ? "paused" : "idle";
    }

private slots:
    void init()
    {
        replies.clear();
        reports.clear();
        panelCalls.clear();
        panelVisible = false;
        data = std::make_unique<FakeDataAccess>();
        // p2 and p3 have the same name but for letter case, which makes "Mobile App" ambiguous. p3
        // has no client, so its label is the bare name. p1 stands first because tests start
        // projects.first() and expect p1.
        data->projects = {Project{"p1", "Website redesign", 120.0, "#4f46e5", true, "c1", "Acme"},
                          Project{"p2", "Mobile app", std::nullopt, "#16a34a", true, "c2", "Birch & Co"},
                          Project{"p3", "mobile APP", std::nullopt, "", false, std::nullopt, std::nullopt}};
        controller = std::make_unique<TrackingController>(*data, clock());

        bridge = std::make_unique<HostBridge>();
        // One built-in is enough, and it is open to all callers, since the access rules are not
        // what is tested here.
        bridge->setBuiltins({"window|is_visible"}, [](const QString &, const Caller &) { return true; });
        // Reads the field when asked, so a test can still change it after init.
        bridge->addBuiltin("window|is_visible", {}, [this](const QJsonObject &) { return QJsonValue(panelVisible); });
        bridge->addCommand("control_reply", {}, [this](const QJsonObject &args) {
            replies.insert(args.value("id").toInt(), args);
            return QJsonValue();
        });
        bridge->addCommand("control_status", {}, [this](const QJsonObject &args) {
            reports << args.value("status").toObject();
            return QJsonValue();
        });
        // The two commands share a handler body; name is captured by value because the loop
        // variable moves on before a handler runs.
        for (const char *name : {"open_panel", "hide_panel"})
            bridge->addCommand(QLatin1String(name), {}, [this, name](const QJsonObject &) {
                panelCalls << QLatin1String(name);
                return QJsonValue();
            });
        // Comes last, when the commands it answers through are registered and the objects it
        // refers to exist.
        endpoint = std::make_unique<ControlEndpoint>(*bridge, *controller, *data);
    }

    void cleanup()
    {
        // Gives work still under way a moment in the event loop to finish while its objects are
        // alive.
        QTest::qWait(20);
        // Users go before what they use: the endpoint first, the controller before the data it
        // reads.
        endpoint.reset();
        bridge.reset();
        controller.reset();
        data.reset();
    }

    void requests_data()
    {
        QTest::addColumn<QString>("before");  // idle, paused, running or signed-out
        QTest::addColumn<bool>("panelShown");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("error");  // empty: done
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("panel");

        const QStringList none;
        // With nothing to stop or resume, toggle acts on the panel, and the built-in's answer
        // decides between open_panel and hide_panel.
        QTest::newRow("toggle idle: shows the panel") << "idle" << false << "toggle" << "" << "" << "idle" << QStringList{"open_panel"};
        QTest::newRow("toggle idle: hides the panel") << "idle" << true << "toggle" << "" << "" << "idle" << QStringList{"hide_panel"};
        QTest::newRow("toggle running: stops") << "running" << false << "toggle" << "" << "" << "paused" << none;
        QTest::newRow("toggle paused: resumes") << "paused" << false << "toggle" << "" << "" << "running" << none;
        // The request fails and still opens the panel, the one row that expects both an error and
        // a panel call.
        QTest::newRow("toggle signed out: the panel, to sign in")
            << "signed-out" << false << "toggle" << "" << "not signed in" << "idle" << QStringList{"open_panel"};
        QTest::newRow("stop running") << "running" << false << "stop" << "" << "" << "paused" << none;
        QTest::newRow("stop idle") << "idle" << false << "stop" << "" << "no running timer" << "idle" << none;
        QTest::newRow("resume paused") << "paused" << false << "resume" << "" << "" << "running" << none;
        QTest::newRow("resume idle") << "idle" << false << "resume" << "" << "no paused entry" << "idle" << none;
        // Refused and not quietly accepted, and the running timer is left alone.
        QTest::newRow("resume running") << "running" << false << "resume" << "" << "a timer is already running"
                                        << "running" << none;
        // Spaces around the name and letter case don't matter when a project is looked up.
        QTest::newRow("start, any case") << "idle" << false << "start" << "  website REDESIGN " << "" << "running" << none;
        // The paused entry belongs to p2, so ending up on p1 shows that a new timer began and the
        // old entry wasn't resumed.
        QTest::newRow("start while paused") << "paused" << false << "start" << "Website redesign" << "" << "running" << none;
        // Two names match when case is ignored. The error lists their labels, with the client in
        // parentheses where there is one, and such a label can be typed to choose.
        QTest::newRow("start ambiguous")
            << "idle" << false << "start" << "Mobile App" << "2 projects are named \"Mobile App\"; choose one: Mobile app (Birch & Co), mobile APP"
            << "idle" << none;
        // No project is called "app", but two names contain it in some letter case, so those are
        // suggested; "Website redesign" doesn't contain it and is left out.
        QTest::newRow("start unknown, with near names")
            << "idle" << false << "start" << "app" << "no project named \"app\"; did you mean: Mobile app (Birch & Co), mobile APP"
            << "idle" << none;
        // A failed lookup must not stop the timer that is already running.
        QTest::newRow("start unknown") << "running" << false << "start" << "Brochure" << "no project named \"Brochure\""
                                       << "running" << none;
        QTest::newRow("start without a name") << "idle" << false << "start" << " " << "a project name is needed"
                                              << "idle" << none;
        QTest::newRow("start signed out") << "signed-out" << false << "start" << "Website redesign" << "not signed in"
                                          << "idle" << none;
        QTest::newRow("stop signed out") << "signed-out" << false << "stop" << "" << "not signed in" << "idle" << none;
        // Status is the one request here that succeeds without a session.
        QTest::newRow("status signed out: a state, no refusal") << "signed-out" << false << "status" << "" << ""
                                                                << "idle" << none;
        QTest::newRow("unknown request") << "idle" << false << "explode" << "" << "unknown request \"explode\"" << "idle" << none;
    }

    void requests()
    {
        QFETCH(QString, before);
        QFETCH(bool, panelShown);
        QFETCH(QString, request);
        QFETCH(QString, project);
        QFETCH(QString, error);
        QFETCH(QString, after);
        QFETCH(QStringList, panel);

        // Set before signing in, because the controller picks up the last stopped entry while it
        // loads the account.
        if (before == "paused") {
            TimeEntry stopped;
            stopped.id = "e7";
            stopped.project_id = "p2";
            stopped.duration_seconds = 600;
            data->lastStopped = stopped;
        }
        const bool signedIn = before != "signed-out";
        controller->setSignedIn(signedIn);
        // Waits for loading to end; signed out, the first half of the condition is already true
        // and nothing is waited for.
        QTRY_VERIFY(!signedIn || !controller->state().loading);
        if (before == "running")
            QCoro::waitFor(controller->startTimer(controller->state().projects.first()));
        // Requests are held back until the endpoint has been told about the session, so this must
        // come before the request below.
        endpoint->setSession(false, signedIn);
        // Makes sure the starting state was really reached; otherwise a row could pass for the
        // wrong reason. Signed out shows as "idle" in the controller.
        QCOMPARE(stateOf(controller->state()), before == "signed-out" ? QString("idle") : before);
        panelVisible = panelShown;

        // The fetched variable request hides the method, hence this->.
        const QJsonObject reply = this->request(request, project);
        QCOMPARE(reply.value("error").toString(), error);
        // Checked right after the reply with no further wait, so the reply must not be sent before
        // the state has changed.
        QCOMPARE(stateOf(controller->state()), after);
        QCOMPARE(panelCalls, panel);
        // Both rows with a successful start name "Website redesign", which is p1.
        if (request == "start" && error.isEmpty())
            QCOMPARE(controller->state().activeProject->id, QString("p1"));
        // Resuming, by "resume" or by "toggle", must go on with the stopped entry e7 and not open
        // a new one.
        if (before == "paused" && after == "running" && request != "start")
            QCOMPARE(controller->state().activeEntryId, QString("e7"));
        // The whole object is compared, so the status of a signed-out session may hold no further
        // field.
        if (request == "status" && before == "signed-out")
            QCOMPARE(reply.value("result").toObject(), (QJsonObject{{"state", "signed-out"}}));
    }

    // The list as it is now; among projects of one name the listed label picks one; a project set
    // aside is named as such.
    void startChoosesByName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("started");  // the project's id; empty: refused
        QTest::addColumn<QString>("error");

        QTest::newRow("label as listed") << "Mobile app (Birch & Co)" << "p2" << "";
        QTest::newRow("label in another case") << " mobile APP (birch & co) " << "p2" << "";
        // Typed letter for letter as listed, this picks p3 although p2 shares the name in another
        // case. "Mobile App" in requests_data equals neither label exactly and is refused.
        QTest::newRow("label of a project without a client") << "mobile APP" << "p3" << "";
        // p9 is added to the data after the controller has loaded, so it is found only if start
        // reads the projects again.
        QTest::newRow("made elsewhere after the list was read") << "Launch" << "p9" << "";
        // The message repeats the name as typed, not the stored "Old brochure".
        QTest::newRow("inactive") << "old BROCHURE" << "" << "project \"old BROCHURE\" is not active";
        QTest::newRow("unknown, active or not") << "Nothing" << "" << "no project named \"Nothing\"";
    }

    void startChoosesByName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, started);
        QFETCH(QString, error);

        data->inactiveProjects = {Project{"p8", "Old brochure", std::nullopt, "", true, "c1", "Acme"}};
        controller->setSignedIn(true);
        endpoint->setSession(false, true);
        QTRY_VERIFY(controller->accountLoaded());
        // Comes after loading, so that the controller's own list doesn't hold it yet.
        data->projects.prepend(Project{"p9", "Launch", std::nullopt, "", true, std::nullopt, std::nullopt});
        // Drops the calls made while loading, so the counts below belong to the request alone.
        data->calls.clear();

        const QJsonObject reply = request("start", typed);
        QCOMPARE(reply.value("error").toString(), error);
        QCOMPARE(controller->state().running ? controller->state().activeProject->id : QString(), started);
        // One fresh read in every row, although the account was loaded a moment ago.
        QCOMPARE(data->callsTo("getProjects").size(), 1);
        // Inactive projects are asked for only when no active one matched, which is the case in
        // the last two rows.
        QCOMPARE(data->callsTo("getInactiveProjects").size(), error.contains("no project named") || error.contains("not active") ? 1 : 0);
    }

    // One read per burst of commands; a list older than a few seconds is read again.
    void projectsReadAgainOnlyWhenOld()
    {
        controller->setSignedIn(true);
        endpoint->setSession(false, true);
        QTRY_VERIFY(controller->accountLoaded());
        data->calls.clear();
        QVERIFY(!request("start", "Website redesign").contains("error"));
        // Follows the first start with the clock unmoved, so the list just read is still fresh and
        // is used again.
        QVERIFY(!request("start", "Mobile app (Birch & Co)").contains("error"));
        QCOMPARE(data->callsTo("getProjects").size(), 1);
        // Six seconds pass on the test's clock without waiting; the list's age is measured with
        // that clock.
        nowMs += 6000;
        QVERIFY(!request("start", "Website redesign").contains("error"));
        QCOMPARE(data->callsTo("getProjects").size(), 2);
    }

    // A key bound twice: the second start of the running project changes nothing.
    void startOfTheRunningProjectIsNoNewEntry()
    {
        controller->setSignedIn(true);
        endpoint->setSession(false, true);
        QTRY_VERIFY(controller->accountLoaded());
        QCOMPARE(request("start", "Website redesign").value("result").toString(), QString("started"));
        const QString entry = controller->state().activeEntryId.value();
        // Written in lower case, so the comparison is with the project found and not with the
        // typed text.
        QCOMPARE(request("start", "website redesign").value("result").toString(), QString("already running"));
        QCOMPARE(controller->state().activeEntryId, entry);
        // One start and no stop: the running entry wasn't closed and opened again under the same
        // project.
        QCOMPARE(data->callsTo("startEntry").size(), 1);
        QCOMPARE(data->callsTo("stopEntry").size(), 0);
    }

    // Leaving says "signed-out" and nothing else; the next account's first status holds its own
    // figures, even when its week arrives after the rest.
    void accountSwitchCarriesNoFigures()
    {
        // The index counts from Monday as 0, and the fixed clock stands at 6 March 2024.
        const int today = 2;  // a Wednesday
        // An odd figure, easy to recognise should it turn up in the next account's reports.
        data->weekSeconds[today] = 11007;
        controller->setSignedIn(true);
        endpoint->setSession(false, true);
        QTRY_COMPARE(reports.size(), 1);
        QCOMPARE(reports.last().value("today_seconds").toInteger(), 11007);
        QCoro::waitFor(controller->startTimer(controller->state().projects.first()));
        QTRY_COMPARE(reports.size(), 2);

        // The panel's sign-out: the timer stopped and the paused entry dropped, then the session ends.
        QCoro::waitFor(controller->stopForSignOut());
        controller->setSignedIn(false);
        endpoint->setSession(false, false);
        // Time for a stray report to arrive before the list is checked.
        QTest::qWait(50);
        // After the first two reports there must be exactly one more. Stopping the timer on the
        // way out may not produce a "paused" report of its own.
        QCOMPARE(reports.mid(2), (QList<QJsonObject>{{{"state", "signed-out"}}}));

        data->weekSeconds[today] = 42;
        // Makes the week arrive 300 ms later than the other data. A status sent before that would
        // hold the old 11007 or an empty figure.
        data->weekDelayMs = 300;
        data->userId = "user-2";
        controller->setSignedIn(true);
        endpoint->setSession(false, true);
        // The fourth report comes after two from the first account and one "signed-out"; the
        // longer limit leaves room for the delay.
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 4, 3000);
        QCOMPARE(reports.last().value("state").toString(), QString("idle"));
        QCOMPARE(reports.last().value("today_seconds").toInteger(), 42);
    }

    void startTheBackendRefuses()
    {
        controller->setSignedIn(true);
        QTRY_VERIFY(!controller->state().loading);
        endpoint->setSession(false, true);
        // Set after loading, so it meets the start alone. The reply gives the endpoint's own
        // sentence and not the "no" from the data side.
        data->startError = test::dataError(DataError::Kind::Refused, QStringLiteral("no"));
        QCOMPARE(request("start", "Website redesign").value("error").toString(), QString("the timer could not be started"));
        QVERIFY(!controller->state().running);
    }

    void secondStartWhileTheFirstWaitsIsRefused()
    {
        controller->setSignedIn(true);
        QTRY_VERIFY(!controller->state().loading);
        endpoint->setSession(false, true);
        data->startDelayMs = 300;
        // Emitted directly because request() would wait for this reply, and the second start has
        // to come in while the first is pending.
        bridge->emitEvent("control-request", QJsonObject{{"id", 50}, {"request", "start"}, {"project", "Website redesign"}});
        QCOMPARE(request("start", "Website redesign").value("error").toString(),
                 QString("another start or resume is still in progress"));
        // Refusing the second must not disturb the first, which still completes without an error.
        QTRY_VERIFY(replies.contains(50));
        QVERIFY(!replies.value(50).contains("error"));
        QCOMPARE(data->callsTo("startEntry").size(), 1);
    }

    // While the session is checked at start, a request waits for the state it acts on.
    void requestsWaitForTheSessionCheck()
    {
        // Sent before setSession has been called, so the endpoint can't yet tell whether anyone is
        // signed in.
        bridge->emitEvent("control-request", QJsonObject{{"id", 60}, {"request", "status"}});
        QTest::qWait(100);
        QVERIFY(replies.isEmpty());
        QVERIFY(reports.isEmpty());  // nothing known, nothing reported
        // Now the held request is answered, with the state after loading and not the one at the
        // time it was sent.
        controller->setSignedIn(true);
        endpoint->setSession(false, true);
        QTRY_VERIFY(replies.contains(60));
        QCOMPARE(replies.value(60).value("result").toObject().value("state").toString(), QString("idle"));
    }

    void statusAnswersTheRunningClock()
    {
        controller->setSignedIn(true);
        QTRY_VERIFY(!controller->state().loading);
        endpoint->setSession(false, true);
        QCoro::waitFor(controller->startTimer(controller->state().projects.first()));
        // 90,500 ms is reported as 90: the half second is dropped, not rounded up. The jump takes
        // no real time, so the answer can't rest on ticks counted along the way.
        nowMs += 90'500;
        const QJsonObject status = request("status").value("result").toObject();
        QCOMPARE(status.value("state").toString(), QString("running"));
        QCOMPARE(status.value("entry_id").toString(), controller->state().activeEntryId.value());
        QCOMPARE(status.value("project").toString(), QString("Website redesign"));
        QCOMPARE(status.value("elapsed_seconds").toInteger(), 90);
    }

    // Every change of state is reported once; the clock's ticking is not.
    void reportsChangesNotTicks()
    {
        controller->setSignedIn(true);
        QTRY_VERIFY(!controller->state().loading);
        endpoint->setSession(false, true);
        // Compared without waiting, so the first report goes out during setSession once loading is
        // over.
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.last().value("state").toString(), QString("idle"));

        QCoro::waitFor(controller->startTimer(controller->state().projects.first()));
        QTRY_COMPARE(reports.size(), 2);
        QCOMPARE(reports.last().value("state").toString(), QString("running"));
        nowMs += 3000;
        // Longer than a second of real time, so the ticker has fired; the 3 comes from the test's
        // clock, which moved by 3000 ms.
        QTest::qWait(1300);  // the controller's ticker has counted on
        QCOMPARE(controller->state().elapsedSeconds, 3);
        // The elapsed time went from 0 to 3 and still no report was added.
        QCOMPARE(reports.size(), 2);

        QCoro::waitFor(controller->stopTimer());
        QTRY_COMPARE(reports.size(), 3);
        QCOMPARE(reports.last().value("state").toString(), QString("paused"));
        QCOMPARE(reports.last().value("elapsed_seconds").toInteger(), 3);

        controller->setSignedIn(false);
        endpoint->setSession(false, false);
        // Again no wait: the change of session is reported within setSession.
        QCOMPARE(reports.size(), 4);
        QCOMPARE(reports.last(), (QJsonObject{{"state", "signed-out"}}));
    }
};

// The waits and delays in these tests run on the application's event loop.
QTEST_MAIN(TestControlEndpoint)
#include "test_control_endpoint.moc"
