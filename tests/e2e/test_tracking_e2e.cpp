// The real program on the virtual display with a tray host, against the local backend: sign in
// through the view, start a timer from a row, see it in the tray, stop it with the glyph, and find
// the row in the database.

#include "demo_session.h"
#include "instant.h"
#include "x_windows.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tallyfern::test;

class TestTrackingE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> fixture;
    QString userId;
    QTemporaryDir dir;
    QProcess app;

    QJsonArray openEntries()
    {
        return fixture->query(QStringLiteral("select * from time_entries where user_id = $1 and end_time is null"), {userId});
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the harness's virtual display and tray host");
        fixture = std::make_unique<LocalBackendFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        userId = fixture->seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1"));
        QVERIFY(!userId.isEmpty());
        QVERIFY(openEntries().isEmpty());
        // Start signed out, whatever an earlier run left in the credential store.
        QCoro::waitFor(programCredentialStore().remove());

        QVERIFY(startProgram(app, *fixture, dir.path()));
    }

    void signInStartFromARowAndStopFromTheTray()
    {
        QTRY_VERIFY_WITH_TIMEOUT(trayItem().isValid(), 20000);
        const QRect tray = trayItem();

        // Idle: a click on the item drops the panel down, showing the sign-in view.
        click(tray.center());
        QTRY_VERIFY_WITH_TIMEOUT(panelWindow().isValid(), 10000);
        const QPoint origin = panelWindow().topLeft();
        QTest::qWait(500);
        click(origin + QPoint(330, 212));  // e-mail field
        xdotool({"type", "--delay", "20", "demo@example.com"});
        click(origin + QPoint(330, 264));  // password field
        xdotool({"type", "--delay", "20", "demo-pass-1"});
        xdotool({"key", "Return"});
        QTest::qWait(3000);  // signed in; the week and today's entries load

        // Play on the first row of today continues that entry.
        click(origin + QPoint(625, 144));
        QTRY_COMPARE_WITH_TIMEOUT(openEntries().size(), 1, 10000);
        const QString running = openEntries().at(0).toObject().value("id").toString();

        // The tray shows the running tile.
        QTRY_VERIFY_WITH_TIMEOUT(tileShare(tray) > 0.2, 10000);
        QTest::qWait(2500);

        // A click on the glyph stops it: the row is closed at its start plus its tracked time.
        click(tray.center());
        QTRY_VERIFY_WITH_TIMEOUT(openEntries().isEmpty(), 10000);
        const QJsonObject row = fixture->query(QStringLiteral("select * from time_entries where id = $1"), {running})
                                    .at(0).toObject();
        const auto start = tallyfern::parseInstant(row.value("start_time").toString());
        const auto end = tallyfern::parseInstant(row.value("end_time").toString());
        QVERIFY(start && end);
        QCOMPARE(*end - *start, row.value("duration_seconds").toString().toLongLong() * 1000);
        QTRY_VERIFY_WITH_TIMEOUT(tileShare(tray) < 0.05, 5000);
    }

    void cleanupTestCase()
    {
        app.terminate();
        app.waitForFinished(10000);
        // The program stays signed in across restarts: drop its session so no later test finds it.
        QCoro::waitFor(programCredentialStore().remove());
    }
};

QTEST_MAIN(TestTrackingE2e)
#include "test_tracking_e2e.moc"
