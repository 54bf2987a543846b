// The real program against the local backend, with a short release delay: the panel's view is
// created at its first show, released after it has stayed hidden for the delay while the tray and
// the timer go on without it, and created again on the next open with the session and the week as
// they were.

#include "demo_session.h"
#include "x_windows.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tallyfern::test;

namespace {

// The panel's X window, mapped or not, while its view exists: titled "Tallyfern", 660 wide (the
// tray item and Qt's own helper windows share the title).
QStringList panelWindowIds()
{
    QStringList found;
    const QStringList ids =
        QString::fromLatin1(xdotool({"search", "--name", "^Tallyfern$"})).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids)
        if (toolOutput(QStringLiteral("xwininfo"), {"-id", id}).contains("Width: 660\n"))
            found << id;
    return found;
}

// The libraries among `names` that the process maps now.
QStringList mappedOf(qint64 pid, const QStringList &names)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    const QByteArray all = maps.readAll();
    QStringList found;
    for (const QString &name : names)
        if (all.contains('/' + name.toUtf8()))
            found << name;
    return found;
}

// The names of the process's threads now.
QStringList threadsOf(qint64 pid)
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

// Qt Quick and its controls come with the view, libarchive with the first update: none of them
// is in the process of a program that only sits in the tray.
const QStringList laterLibraries{"libQt6Quick.so", "libQt6QuickControls2.so", "libQt6QuickTemplates2.so",
                                 "libarchive.so"};
// Qt Multimedia's media backends: the chimes play through its audio output alone and never need them.
const QStringList mediaBackends{"libgstreamermediaplugin.so", "libffmpegmediaplugin.so"};
// A QML engine runs its type loader on a thread of this name, from its creation on.
const QString qmlEngineThread = QStringLiteral("QQmlThread");

}  // namespace

class TestPanelReleaseE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> fixture;
    QString userId;
    QTemporaryDir dir;
    QProcess app;

    qsizetype openEntries()
    {
        return fixture->query(QStringLiteral("select id from time_entries where user_id = $1 and end_time is null"), {userId})
            .size();
    }
    // The program's own command line, talking to the running program.
    void command(const QStringList &args)
    {
        QProcess cli;
        cli.setProcessEnvironment(app.processEnvironment());
        cli.start(QStringLiteral(TALLYFERN_BIN), args);
        QVERIFY(cli.waitForFinished(10000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    }
    // The item's menu, opened; with `drawn`, as it looks once drawn.
    void openMenu(const QRect &tray, QRect &menu, QImage *drawn = nullptr)
    {
        const QHash<QString, QRect> before = visibleWindows();
        click(tray.center(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     const QHash<QString, QRect> now = visibleWindows();
                                     for (auto it = now.begin(); it != now.end(); ++it)
                                         if (!before.contains(it.key()) && it.value().width() != 660)
                                             menu = it.value();
                                     return menu.isValid();
                                 }()),
                                 5000);
        if (!drawn)
            return;
        QTest::qWait(300);
        *drawn = QGuiApplication::primaryScreen()->grabWindow(0, menu.x(), menu.y(), menu.width(), menu.height()).toImage();
    }

    // "Open Tallyfern", the upper of the item's two menu entries.
    void openFromMenu(const QRect &tray)
    {
        QRect menu;
        openMenu(tray, menu);
        click(QPoint(menu.center().x(), menu.top() + menu.height() / 4));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the harness's virtual display and tray host");
        fixture = std::make_unique<LocalBackendFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        userId = fixture->seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1"));
        QVERIFY(!userId.isEmpty());
        QVERIFY(fixture->execute(QStringLiteral("delete from time_entries where user_id = $1"), {userId}));
        QCoro::waitFor(programCredentialStore().remove());

        QVERIFY(startProgram(app, *fixture, dir.path(), {{QStringLiteral("TALLYFERN_PANEL_RELEASE_SECONDS"), QStringLiteral("3")}}));
    }

    void viewIsReleasedWhileHiddenAndComesBackIntact()
    {
        QTRY_VERIFY_WITH_TIMEOUT(trayItem().isValid(), 20000);
        const QRect tray = trayItem();
        QTest::qWait(1000);
        QCOMPARE(panelWindowIds(), QStringList());  // no view before the first show
        QCOMPARE(mappedOf(app.processId(), laterLibraries + mediaBackends), QStringList());
        QVERIFY(!threadsOf(app.processId()).contains(qmlEngineThread));

        // First show: sign in. With no entries nothing is paused, so the item's click toggles the panel.
        click(tray.center());
        QTRY_VERIFY_WITH_TIMEOUT(panelWindow().isValid(), 10000);
        const QStringList firstView = panelWindowIds();
        QCOMPARE(firstView.size(), 1);
        // The checks see a mapping and the engine.
        QVERIFY(mappedOf(app.processId(), laterLibraries).contains("libQt6Quick.so"));
        QVERIFY(threadsOf(app.processId()).contains(qmlEngineThread));
        const QPoint origin = panelWindow().topLeft();
        QTest::qWait(500);
        click(origin + QPoint(330, 212));  // e-mail field
        xdotool({"type", "--delay", "20", "demo@example.com"});
        click(origin + QPoint(330, 264));  // password field
        xdotool({"type", "--delay", "20", "demo-pass-1"});
        xdotool({"key", "Return"});
        QTest::qWait(3000);

        // Hidden, the view stays for the delay, then goes. The item's menu looks the same before
        // and after: the fonts the release let go of load again.
        click(tray.center());
        QTRY_VERIFY_WITH_TIMEOUT(!panelWindow().isValid(), 5000);
        QCOMPARE(panelWindowIds(), firstView);
        QRect menu;
        QImage menuBefore;
        openMenu(tray, menu, &menuBefore);
        xdotool({"key", "Escape"});
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindows().values().contains(menu), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(panelWindowIds(), QStringList(), 10000);
        QImage menuAfter;
        openMenu(tray, menu, &menuAfter);
        QVERIFY(!menuBefore.isNull());
        QVERIFY(menuAfter == menuBefore);
        xdotool({"key", "Escape"});
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindows().values().contains(menu), 5000);

        // Without a view a timer starts from the command line, shows in the item, and the glyph stops it.
        command({QStringLiteral("start"), QStringLiteral("Mobile app")});
        QTRY_COMPARE_WITH_TIMEOUT(openEntries(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tileShare(tray) > 0.2, 5000);
        click(tray.center());
        QTRY_COMPARE_WITH_TIMEOUT(openEntries(), 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tileShare(tray) < 0.05, 5000);
        QCOMPARE(panelWindowIds(), QStringList());
        // The start and stop chimes have reached the sound server (its client library's thread
        // runs), and without Qt Multimedia's media backends.
        QVERIFY(threadsOf(app.processId()).contains(QStringLiteral("threaded-ml")));
        QCOMPARE(mappedOf(app.processId(), mediaBackends), QStringList());

        // The next open makes a new view on the same session and day: its first row is the entry
        // just stopped, and its play runs it again, with no sign-in on the way.
        openFromMenu(tray);
        QTRY_VERIFY_WITH_TIMEOUT(panelWindow().isValid(), 10000);
        const QStringList secondView = panelWindowIds();
        QCOMPARE(secondView.size(), 1);
        QVERIFY(secondView != firstView);
        QTest::qWait(1000);
        click(panelWindow().topLeft() + QPoint(625, 144));
        QTRY_COMPARE_WITH_TIMEOUT(openEntries(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tileShare(tray) > 0.2, 5000);
        click(tray.center());  // stopped again, for the next run's sake
        QTRY_COMPARE_WITH_TIMEOUT(openEntries(), 0, 10000);
    }

    void cleanupTestCase()
    {
        app.terminate();
        app.waitForFinished(10000);
        QCoro::waitFor(programCredentialStore().remove());
    }
};

QTEST_MAIN(TestPanelReleaseE2e)
#include "test_panel_release_e2e.moc"
