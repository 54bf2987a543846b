// The running program reads idle time on Wayland: signed in, a timer running, with the idle
// threshold at its shortest (1 minute), as an ordinary user under headless sway (the program on
// Wayland, idle from the compositor's idle protocol), Mutter and KWin (the program through
// XWayland, idle from Mutter's idle monitor and KWin's idle protocol). After a minute with no input,
// and not before, the "Welcome back" prompt covers the panel; its "Stop timer" stores the entry
// without the time away.

#include "idle_store.h"
#include "local_backend_fixture.h"
#include "local_store.h"
#include "wayland_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <memory>

using namespace tallyfern;
using namespace tallyfern::test;

namespace {

// The program as the session sees it: on sway a Wayland window in sway's tree, typed at with
// wtype and photographed with grim; on Mutter and KWin an X11 window of XWayland, typed at with
// xdotool and photographed with ImageMagick's import. Input through XWayland (XTEST) does not reach
// those compositors' idle time, which counts from their start, as no input device is attached.
class SessionProgram {
public:
    // `sinceStart` runs from before the compositor started.
    SessionProgram(const WaylandSession &session, const QProcess &app, bool onSway, QElapsedTimer sinceStart)
        : m_session(session), m_app(app), m_onSway(onSway), m_sinceInput(sinceStart)
    {
    }

    qint64 sinceInput() const { return m_sinceInput.elapsed(); }

    bool panelFocused() const
    {
        if (m_onSway)
            return m_session.swayWindow(m_app.processId()).value("focused").toBool();
        QByteArray focused;
        return m_session.run(QStringLiteral("xdotool"), {"getwindowfocus"}, &focused) &&
               focused.trimmed() == panelWindowId();
    }
    // Typed text and key names (as keysyms: "Tab", "Return", "space"), in order.
    bool type(const QList<QPair<bool, QString>> &steps)
    {
        if (m_onSway) {
            // wtype's virtual keyboard is new each run: its keymap must reach the program first.
            QStringList arguments{"-s", "300"};
            for (const auto &[isKey, text] : steps)
                arguments << (isKey ? QStringList{"-k", text} : QStringList{text});
            if (!m_session.run(QStringLiteral("wtype"), arguments))
                return false;
            m_sinceInput.restart();
            return true;
        }
        for (const auto &[isKey, text] : steps) {
            const QStringList arguments = isKey ? QStringList{"key", text} : QStringList{"type", "--delay", "20", text};
            if (!m_session.run(QStringLiteral("xdotool"), arguments))
                return false;
        }
        return true;
    }
    QImage panelImage() const
    {
        const QString shot = QDir(m_session.environment().value("HOME")).filePath("panel.png");
        if (m_onSway) {
            if (!m_session.run(QStringLiteral("grim"), {shot}))
                return {};
            return QImage(shot).copy(WaylandSession::swayRect(m_session.swayWindow(m_app.processId())));
        }
        const QByteArray id = panelWindowId();
        if (id.isEmpty() || !m_session.run(QStringLiteral("import"), {"-window", id, shot}))
            return {};
        return QImage(shot);
    }

private:
    QByteArray panelWindowId() const
    {
        for (const WaylandSession::XWindow &window : m_session.xWindows(QStringLiteral("tallyfern")))
            if (window.rect.size() == QSize(660, 395))
                return window.id;
        return {};
    }

    const WaylandSession &m_session;
    const QProcess &m_app;
    const bool m_onSway;
    QElapsedTimer m_sinceInput;
};

QPair<bool, QString> key(const QString &name) { return {true, name}; }
QPair<bool, QString> text(const QString &text) { return {false, text}; }

}  // namespace

class TestWaylandIdleE2e : public QObject {
    Q_OBJECT

private slots:
    void promptAfterAMinuteAway_data()
    {
        QTest::addColumn<WaylandSession::Compositor>("compositor");
        QTest::newRow("sway") << WaylandSession::Compositor::Sway;
        QTest::newRow("GNOME (Mutter)") << WaylandSession::Compositor::Mutter;
        QTest::newRow("KDE (KWin)") << WaylandSession::Compositor::KWin;
    }
    void promptAfterAMinuteAway()
    {
        QFETCH(WaylandSession::Compositor, compositor);
        QElapsedTimer sinceStart;
        sinceStart.start();
        WaylandSession session({.compositor = compositor});
        if (!session.skipReason().isEmpty())
            QSKIP(qPrintable(session.skipReason()));
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        QProcess app;
        SessionProgram program(session, app, compositor == WaylandSession::Compositor::Sway, sinceStart);
        LocalBackendFixture backend;
        QVERIFY2(backend.isReady(), qPrintable(backend.errorString()));
        const QString userId = backend.seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1"));
        QVERIFY(!userId.isEmpty());
        const auto openEntries = [&] {
            return backend.query(QStringLiteral("select * from time_entries where user_id = $1 and end_time is null"),
                                 {userId});
        };

        // The threshold as the settings sheet leaves it, in the program's store.
        const QString home = session.environment().value("HOME");
        const QString dataHome = QDir(home).filePath("data");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        IdleStore(LocalStore(LocalStore::standardFolder()), Clock{}).setThreshold(1);
        QVERIFY(session.giveToUser(dataHome));
        const QString deployment = backend.writeDeploymentFile(home);
        QVERIFY(!deployment.isEmpty());

        // Started as the desktop starts it: no platform named.
        const auto stop = qScopeGuard([&app] { WaylandSession::end(app); });
        QVERIFY(session.startTallyfern(app, QStringLiteral(TALLYFERN_BIN),
                                       {{"TALLYFERN_DEPLOYMENT", deployment}, {"XDG_DATA_HOME", dataHome}}));
        QVERIFY(session.run(QStringLiteral(TALLYFERN_BIN), {"open"}));
        QTRY_VERIFY_WITH_TIMEOUT(program.panelFocused(), 10000);
        QTest::qWait(1000);

        // Signed in through the view (the e-mail field has the focus), then a timer from the command line.
        QVERIFY(program.type({text("demo@example.com"), key("Tab"), text("demo-pass-1"), key("Return")}));
        QTRY_COMPARE_WITH_TIMEOUT(backend.query(QStringLiteral("select id from auth.sessions where user_id = $1"),
                                                {userId}).size(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(session.run(QStringLiteral(TALLYFERN_BIN), {"start", "Website redesign"}), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(openEntries().size(), 1, 10000);
        const QString entryId = openEntries().at(0).toObject().value("id").toString();
        QTest::qWait(3000);  // the week and today's entries have loaded
        const QImage before = program.panelImage();
        QVERIFY(!before.isNull());

        // The prompt's overlay covers the whole panel: nearly every pixel changes (the running
        // clock alone changes a few). Polled every 2 s, by screenshots: nothing here is input.
        QImage now;
        const auto covered = [&] {
            now = program.panelImage();
            if (now.size() != before.size())
                return false;
            qint64 changed = 0;
            for (int y = 0; y < now.height(); ++y)
                for (int x = 0; x < now.width(); ++x)
                    changed += now.pixel(x, y) != before.pixel(x, y);
            return changed > qint64(now.width()) * now.height() * 6 / 10;
        };
        bool shown = false;
        while (!shown && program.sinceInput() < 120000) {
            QTest::qWait(2000);
            shown = covered();
        }
        QVERIFY2(shown, "no prompt two minutes after the last input");
        const qint64 away = program.sinceInput();
        QVERIFY2(away >= 60000, qPrintable(QStringLiteral("prompt after %1 ms").arg(away)));
        qInfo() << "the prompt covered the panel" << away << "ms after the last input";
        QDir().mkpath(QStringLiteral(TALLYFERN_SCREENSHOTS_DIR));
        const QString kept = QStringLiteral(TALLYFERN_SCREENSHOTS_DIR "/wayland-%1-idle-prompt.png")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()).section(' ', 0, 0).toLower());
        QVERIFY(now.save(kept));

        // "Keep time" has the focus; two tabs on, "Stop timer" ends the entry when the user left.
        QVERIFY(program.type({key("Tab"), key("Tab"), key("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(openEntries().isEmpty(), 10000);
        const QJsonObject row =
            backend.query(QStringLiteral("select * from time_entries where id = $1"), {entryId}).at(0).toObject();
        const qint64 stored = row.value("duration_seconds").toString().toLongLong();
        qInfo() << "stored" << stored << "s of a timer that ran about" << away / 1000 << "s";
        QVERIFY2(stored <= 15, qPrintable(QStringLiteral("stored %1 s, nearly all of it time away").arg(stored)));
        QCOMPARE(app.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestWaylandIdleE2e)
#include "test_wayland_idle_e2e.moc"
