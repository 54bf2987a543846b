// The panel root wired to the local backend and a bridge whose host side records its calls.

#include "fault_proxy.h"
#include "host_bridge.h"
#include "local_backend_fixture.h"
#include "local_store.h"
#include "app_root.h"
#include "deployment_settings.h"
#include "panel_app.h"
#include "session_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tallyfern;
using tallyfern::test::FaultProxy;
using tallyfern::test::LocalBackendFixture;

// Runs the whole panel, from sign-in to sign-out, against a seeded local backend. initTestCase()
// sets up the backend, demo user, proxy and bridge once, and each test makes its own AppRoot on
// them. The tests share one stored session, so each starts signed out and has to end signed out.
// The first test talks to the backend directly; the second goes through the proxy so that it can
// cut the connection. hostCalls is not cleared between tests.
class TestPanelApp : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> fixture;
    // Forwards to the fixture's address; being declared after the fixture, it is destroyed before
    // it.
    std::unique_ptr<FaultProxy> proxy;
    QTemporaryDir dataHome;
    QString userId;
    HostBridge bridge;
    QStringList hostCalls;

    // Asks the database directly, past the panel and the proxy, so the answer holds even while the
    // proxy is offline.
    bool entryStored(const QString &id)
    {
        return !fixture->query(QStringLiteral("select id from time_entries where id = $1"), {id}).isEmpty();
    }

private slots:
    void initTestCase()
    {
        // Queue files go to a folder of this run's own.
        QVERIFY(dataHome.isValid());
        // Has to be set before anything works out the standard data folder, which on Linux is
        // derived from this variable.
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        fixture = std::make_unique<LocalBackendFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        userId = fixture->seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1"));
        QVERIFY(!userId.isEmpty());
        proxy = std::make_unique<FaultProxy>(fixture->projectUrl(), 13);
        // The panel root uses the program's own credential-store item: start signed out.
        QCoro::waitFor(SessionStore(QStringLiteral("Tallyfern"), QStringLiteral("sb-127-auth-token")).remove());

        bridge.setBuiltins({"window|set_resizable", "window|set_size", "window|is_visible", "tray|get_by_id"},
                           [](const QString &, const Caller &) { return true; });
        // op points to a string literal, so the captured pointer stays valid after the loop.
        for (const char *op : {"window|set_resizable", "window|set_size"})
            bridge.addBuiltin(QLatin1String(op), {}, [this, op](const QJsonObject &args) {
                // QJsonObject keeps its keys sorted, so the recorded text is stable: "height"
                // comes before "width" in whatever order they were set.
                hostCalls << QLatin1String(op) + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
                return QJsonValue();
            });
        bridge.addBuiltin("tray|get_by_id", {}, [](const QJsonObject &) { return QJsonValue(); });
    }

    void signInShowsTheWeekAndRoutesPlay()
    {
        DeploymentSettings deployment;
        deployment.projectUrl = fixture->projectUrl().toString();
        deployment.publishableKey = fixture->publishableKey();
        AppRoot root(deployment, &bridge);
        PanelApp &app = root.panel();
        QTRY_COMPARE(app.view(), PanelApp::View::SignIn);

        // signIn() gives the error text, or nothing on success. value_or() turns an unexpected
        // success into an empty string, which then fails the comparison below.
        const QString wrong = QCoro::waitFor(app.auth()->signIn("demo@example.com", "wrong")).value_or(QString());
        QCOMPARE(wrong, QStringLiteral("Invalid login credentials"));
        QCOMPARE(app.view(), PanelApp::View::SignIn);

        QCOMPARE(QCoro::waitFor(app.auth()->signIn("demo@example.com", "demo-pass-1")), std::nullopt);
        QTRY_COMPARE(app.view(), PanelApp::View::Panel);
        // The panel view appears before its data has arrived, so loading is waited for separately.
        QTRY_VERIFY(!app.loading());
        QCOMPARE(app.projects().size(), 3);  // the inactive demo project is not listed
        QCOMPARE(app.defaultRate().toDouble(), 85.0);
        QTRY_VERIFY(app.week().days.size() == 7);
        QCOMPARE(app.week().days.first().label, QStringLiteral("Mon"));

        // A row of another week asks first; nothing runs.
        app.previousWeek();
        QTRY_VERIFY(!app.day().isViewingToday);
        // The answer depends on the day shown and not on the entry: the id is made up and still
        // gets ChooseDay.
        QCOMPARE(app.playPause(QStringLiteral("any-entry")), PanelApp::PlayOutcome::ChooseDay);

        app.setSettingsOpen(true);
        // The size changes between unlocking and relocking the window. The full list is compared,
        // so no resize may have been recorded before the settings open.
        QTRY_COMPARE(hostCalls, (QStringList{"window|set_resizable {\"value\":true}",
                                             "window|set_size {\"height\":600,\"width\":660}",
                                             "window|set_resizable {\"value\":false}"}));

        // Leaves no session behind, because the next test expects to begin at the sign-in view.
        app.signOut();
        QTRY_COMPARE(app.view(), PanelApp::View::SignIn);
    }

    // Sign-out sends the waiting changes first; what cannot go out stays in the user's queue file,
    // the sign-in view says so, and it is delivered after the same user signs in again.
    void signOutDeliversWaitingChangesFirst_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("online at sign-out") << false;
        QTest::newRow("offline at sign-out") << true;
    }
    void signOutDeliversWaitingChangesFirst()
    {
        QFETCH(bool, offline);
        // Written straight to the database, so each data row has an entry of its own to delete:
        // one hour long, ended an hour ago.
        const QJsonArray inserted = fixture->query(
            QStringLiteral("insert into time_entries (user_id, project_id, start_time, end_time, duration_seconds) "
                           "select $1, id, now() - interval '2 hours', now() - interval '1 hour', 3600 "
                           "from projects where user_id = $1 limit 1 returning id"),
            {userId});
        QCOMPARE(inserted.size(), 1);
        const QString id = inserted.at(0).toObject().value("id").toString();
        // The queue folder sits beside the store's own folder: with a store in /a/b/store, path()
        // gives /a/b and the file is /a/b/outbox/outbox-<user id>.json.
        const QString queueFile = QFileInfo(LocalStore::standardFolder()).path() + "/outbox/outbox-" + userId + ".json";

        DeploymentSettings deployment;
        deployment.projectUrl = proxy->url().toString();
        deployment.publishableKey = fixture->publishableKey();
        AppRoot root(deployment, &bridge);
        PanelApp &app = root.panel();
        QTRY_COMPARE(app.view(), PanelApp::View::SignIn);
        QCOMPARE(QCoro::waitFor(app.auth()->signIn("demo@example.com", "demo-pass-1")), std::nullopt);
        QTRY_COMPARE(app.view(), PanelApp::View::Panel);
        QTRY_VERIFY(!app.loading());

        // The connection is cut before the delete, so the change must wait in the queue; polling
        // for the line makes sure it is queued before sign-out begins.
        proxy->setOffline(true);
        app.removeEntry(id);
        QTRY_COMPARE(app.offlineLine(), QStringLiteral("Offline \u2014 1 change waiting"));
        QVERIFY(QFile(queueFile).exists());
        // The online row gets its connection back just before sign-out, while the offline row
        // stays cut off.
        proxy->setOffline(offline);
        QElapsedTimer took;
        took.start();
        app.signOut();
        // The wait is longer than the 12 s limit below, so a sign-out that is merely too slow
        // fails with its measured time. The limit holds for the offline row too: sign-out must not
        // hang on an unreachable backend.
        QTRY_COMPARE_WITH_TIMEOUT(app.view(), PanelApp::View::SignIn, 15000);
        QVERIFY2(took.elapsed() < 12000, qPrintable(QString::number(took.elapsed())));
        if (!offline) {
            QVERIFY(!entryStored(id));
            QCOMPARE(app.keptChangesLine(), QString());
            QFile left(queueFile);
            // Once everything is delivered the file may be gone or may remain without this entry;
            // both pass.
            if (left.open(QIODevice::ReadOnly))
                QVERIFY(!left.readAll().contains(id.toUtf8()));
            return;
        }
        // The delete never got out, so the row is still in the database.
        QVERIFY(entryStored(id));
        QCOMPARE(app.keptChangesLine(), QStringLiteral("1 unsaved change will be saved when you sign in again"));
        QFile kept(queueFile);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray text = kept.readAll();
        QVERIFY(text.contains(id.toUtf8()));
        QVERIFY(text.contains(userId.toUtf8()));

        // The same user back: the kept delete goes out, and the line goes.
        proxy->setOffline(false);
        QCOMPARE(QCoro::waitFor(app.auth()->signIn("demo@example.com", "demo-pass-1")), std::nullopt);
        QTRY_COMPARE(app.view(), PanelApp::View::Panel);
        // The line goes as soon as the panel shows, whereas the delete itself is sent in the
        // background and may take up to 10 s here.
        QCOMPARE(app.keptChangesLine(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!entryStored(id), 10000);
        // The following run needs to find no stored session.
        app.signOut();
        QTRY_COMPARE(app.view(), PanelApp::View::SignIn);
    }
};

QTEST_MAIN(TestPanelApp)
#include "test_panel_app.moc"
