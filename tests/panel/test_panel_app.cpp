// The panel root wired to the local backend and a bridge whose host side records its calls.

#include "host_bridge.h"
#include "local_backend_fixture.h"
#include "panel_app.h"
#include "session_store.h"

#include <QJsonDocument>
#include <QTest>
#include <memory>

using namespace tallyfern;
using tallyfern::test::LocalBackendFixture;

class TestPanelApp : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> fixture;
    HostBridge bridge;
    QStringList hostCalls;

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<LocalBackendFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        QVERIFY(!fixture->seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1")).isEmpty());
        // The panel root uses the program's own credential-store item: start signed out.
        QCoro::waitFor(SessionStore(QStringLiteral("Tallyfern"), QStringLiteral("sb-127-auth-token")).remove());

        bridge.setBuiltins({"window|set_resizable", "window|set_size", "window|is_visible", "tray|get_by_id"},
                           [](const QString &, const Caller &) { return true; });
        for (const char *op : {"window|set_resizable", "window|set_size"})
            bridge.addBuiltin(QLatin1String(op), {}, [this, op](const QJsonObject &args) {
                hostCalls << QLatin1String(op) + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
                return QJsonValue();
            });
        bridge.addBuiltin("tray|get_by_id", {}, [](const QJsonObject &) { return QJsonValue(); });
    }

    void signInShowsTheWeekAndRoutesPlay()
    {
        PanelApp app;
        app.setBridge(&bridge);
        app.setDeployment({{"projectUrl", fixture->projectUrl().toString()},
                           {"publishableKey", fixture->publishableKey()}});
        app.classBegin();
        app.componentComplete();
        QTRY_COMPARE(app.view(), PanelApp::View::SignIn);

        const QString wrong = QCoro::waitFor(app.auth()->signIn("demo@example.com", "wrong")).value_or(QString());
        QCOMPARE(wrong, QStringLiteral("Invalid login credentials"));
        QCOMPARE(app.view(), PanelApp::View::SignIn);

        QCOMPARE(QCoro::waitFor(app.auth()->signIn("demo@example.com", "demo-pass-1")), std::nullopt);
        QTRY_COMPARE(app.view(), PanelApp::View::Panel);
        QTRY_VERIFY(!app.loading());
        QCOMPARE(app.projects().size(), 3);  // the inactive demo project is not listed
        QCOMPARE(app.defaultRate().toDouble(), 85.0);
        QTRY_VERIFY(app.week().days.size() == 7);
        QCOMPARE(app.week().days.first().label, QStringLiteral("Mon"));

        // A row of another week asks first; nothing runs.
        app.previousWeek();
        QTRY_VERIFY(!app.day().isViewingToday);
        QCOMPARE(app.playPause(QStringLiteral("any-entry")), PanelApp::PlayOutcome::ChooseDay);

        app.setSettingsOpen(true);
        QTRY_COMPARE(hostCalls, (QStringList{"window|set_resizable {\"value\":true}",
                                             "window|set_size {\"height\":600,\"width\":660}",
                                             "window|set_resizable {\"value\":false}"}));

        app.signOut();
        QTRY_COMPARE(app.view(), PanelApp::View::SignIn);
    }
};

QTEST_MAIN(TestPanelApp)
#include "test_panel_app.moc"
