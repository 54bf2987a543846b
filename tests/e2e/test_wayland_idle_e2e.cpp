// The running program reads idle time on Wayland: signed in, a timer running, under headless sway
// as an ordinary user, with the idle threshold at its shortest (1 minute). After a minute with no
// input, and not before, the "Welcome back" prompt covers the panel; its "Stop timer" stores the
// entry without the time away.

#include "idle_store.h"
#include "local_backend_fixture.h"
#include "local_store.h"
#include "wayland_session.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <memory>

using namespace tallyfern;
using namespace tallyfern::test;

class TestWaylandIdleE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> backend;
    std::unique_ptr<WaylandSession> sway;
    QString userId;
    QProcess app;

    QJsonArray openEntries()
    {
        return backend->query(QStringLiteral("select * from time_entries where user_id = $1 and end_time is null"),
                              {userId});
    }
    QString screenshotPath() const { return QDir(sway->environment().value("HOME")).filePath("idle.png"); }
    // The panel's part of a screenshot of the output.
    QImage panelImage()
    {
        if (!sway->run(QStringLiteral("grim"), {screenshotPath()}))
            return {};
        return QImage(screenshotPath()).copy(WaylandSession::swayRect(sway->swayWindow(app.processId())));
    }
    // wtype's virtual keyboard is new each run: its keymap must reach the program before a key does.
    bool type(const QStringList &arguments) { return sway->run(QStringLiteral("wtype"), QStringList{"-s", "300"} + arguments); }

private slots:
    void initTestCase()
    {
        sway = std::make_unique<WaylandSession>(WaylandSession::Options{});
        if (!sway->skipReason().isEmpty())
            QSKIP(qPrintable(sway->skipReason()));
        QVERIFY2(sway->isReady(), qPrintable(sway->errorString()));
        backend = std::make_unique<LocalBackendFixture>();
        QVERIFY2(backend->isReady(), qPrintable(backend->errorString()));
        userId = backend->seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1"));
        QVERIFY(!userId.isEmpty());

        // The threshold as the settings sheet leaves it, in the program's store.
        const QString home = sway->environment().value("HOME");
        const QString dataHome = QDir(home).filePath("data");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        IdleStore(LocalStore(LocalStore::standardFolder()), Clock{}).setThreshold(1);
        QVERIFY(sway->giveToUser(dataHome));
        const QString deployment = backend->writeDeploymentFile(home);
        QVERIFY(!deployment.isEmpty());

        app.setProcessChannelMode(QProcess::MergedChannels);
        sway->start(app, QStringLiteral(TALLYFERN_BIN), {},
                    {{"QT_QPA_PLATFORM", "wayland"},
                     {"TALLYFERN_DEPLOYMENT", deployment},
                     {"XDG_DATA_HOME", dataHome},
                     {"TALLYFERN_MODULE_DIR", qEnvironmentVariable("TALLYFERN_MODULE_DIR")}});
        QVERIFY(app.waitForStarted());
    }

    void cleanupTestCase()
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(10000)) {
                app.kill();
                app.waitForFinished();
            }
        }
        qInfo().noquote() << "the program's output:\n" << app.readAll();
        sway.reset();
    }

    void promptAfterAMinuteAway()
    {
        QTRY_VERIFY_WITH_TIMEOUT(sway->bus().interface()->isServiceRegistered(QStringLiteral("com.tallyfern.desktop")),
                                 20000);
        QVERIFY(sway->run(QStringLiteral(TALLYFERN_BIN), {"open"}));
        QTRY_VERIFY_WITH_TIMEOUT(sway->swayWindow(app.processId()).value("focused").toBool(), 10000);
        QTest::qWait(1000);

        // Signed in through the view (the e-mail field has the focus), then a timer from the command line.
        QVERIFY(type({"demo@example.com", "-k", "Tab", "demo-pass-1", "-k", "Return"}));
        QElapsedTimer away;
        away.start();
        QTRY_COMPARE_WITH_TIMEOUT(backend->query(QStringLiteral("select id from auth.sessions where user_id = $1"),
                                                 {userId}).size(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(sway->run(QStringLiteral(TALLYFERN_BIN), {"start", "Website redesign"}), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(openEntries().size(), 1, 10000);
        const QString entryId = openEntries().at(0).toObject().value("id").toString();
        QTest::qWait(3000);  // the week and today's entries have loaded
        const QImage before = panelImage();
        QVERIFY(!before.isNull());

        // The prompt's overlay covers the whole panel: nearly every pixel changes (the running
        // clock alone changes a few). Polled every 2 s, by screenshots: nothing here is input.
        const auto covered = [&] {
            const QImage now = panelImage();
            if (now.size() != before.size())
                return false;
            qint64 changed = 0;
            for (int y = 0; y < now.height(); ++y)
                for (int x = 0; x < now.width(); ++x)
                    changed += now.pixel(x, y) != before.pixel(x, y);
            return changed > qint64(now.width()) * now.height() * 6 / 10;
        };
        bool shown = false;
        while (!shown && away.elapsed() < 120000) {
            QTest::qWait(2000);
            shown = covered();
        }
        QVERIFY2(shown, "no prompt two minutes after the last input");
        QVERIFY2(away.elapsed() >= 60000, qPrintable(QStringLiteral("prompt after %1 ms").arg(away.elapsed())));
        qInfo() << "the prompt covered the panel" << away.elapsed() << "ms after the last input";
        QDir().mkpath(QStringLiteral(TALLYFERN_SCREENSHOTS_DIR));
        const QString kept = QStringLiteral(TALLYFERN_SCREENSHOTS_DIR "/wayland-sway-idle-prompt.png");
        QFile::remove(kept);
        QVERIFY(QFile::copy(screenshotPath(), kept));

        // "Keep time" has the focus; two tabs on, "Stop timer" ends the entry when the user left.
        QVERIFY(type({"-k", "Tab", "-k", "Tab", "-k", "space"}));
        QTRY_VERIFY_WITH_TIMEOUT(openEntries().isEmpty(), 10000);
        const QJsonObject row =
            backend->query(QStringLiteral("select * from time_entries where id = $1"), {entryId}).at(0).toObject();
        const qint64 stored = row.value("duration_seconds").toString().toLongLong();
        qInfo() << "stored" << stored << "s of a timer that ran" << away.elapsed() / 1000 << "s";
        QVERIFY2(stored <= 15, qPrintable(QStringLiteral("stored %1 s of a timer that ran %2 s, nearly all of them away")
                                              .arg(stored).arg(away.elapsed() / 1000)));
        QCOMPARE(app.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestWaylandIdleE2e)
#include "test_wayland_idle_e2e.moc"
