// A day of many entries with a timer running, in the real panel views (offscreen, Qt Quick's
// software renderer): time until the window is shown, CPU over a stretch of one tick a second with the panel
// shown and idle, and resident memory, for a day of one entry and a day of 5,000 (one of them with a
// 5 MB project name), each in a process of its own so their memory does not mix. Prints both and the
// ratios.

#include "derived_figures.h"
#include "panel_frame_window.h"
#include "typefaces.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTimeZone>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>
#include <ctime>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Tallyfern_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PrefsPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PanelPlugin)

using namespace tallyfern;

namespace {

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}

TrackingState dayOf(int count, qint64 startMs)
{
    TrackingState state;
    state.selectedDay = 2;
    state.loading = false;
    state.running = true;
    state.activeEntryId = QStringLiteral("0");
    state.activeProject = Project{QStringLiteral("p"), QStringLiteral("Acme"), 85.0, QStringLiteral("#735b85"), true,
                                  std::nullopt, QStringLiteral("Client")};
    state.startReference = startMs;
    state.weekSeconds = {3600, 7200, 1800, 0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        TimeEntry entry;
        entry.id = QString::number(i);
        entry.project_id = QStringLiteral("p");
        entry.project_name = i == 1 ? QString(5'000'000, QLatin1Char('M')) : QStringLiteral("Project %1").arg(i);
        entry.client_name = QStringLiteral("Client");
        entry.duration_seconds = 60 * (i % 90);
        entry.rate = 85.0;
        entry.color = QStringLiteral("bg-sage-500");
        state.dayEntries << entry;
    }
    return state;
}

// One measurement in this process: prints "shown-ms cpu-percent resident-mb".
int measure(int argc, char **argv, int count, int seconds)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    Typefaces::load();
    const QTimeZone zone("Europe/Berlin");
    const QDateTime started(QDate(2024, 3, 6), QTime(15, 0), zone);
    QElapsedTimer clock;
    clock.start();
    TrackingState state = dayOf(count, started.toMSecsSinceEpoch());
    const auto now = [&] { return started.addMSecs(clock.elapsed()); };

    QElapsedTimer untilShown;
    untilShown.start();
    test::PanelFrameWindow view;
    view.entries().update(deriveEntryRows(state, now()));
    test::PanelFrameSetup setup;
    setup.frame = {{"selectedDay", "2"}, {"weekTotalsFontSize", "16"}};
    if (const QString error = view.open(setup, deriveWeekFigures(state, now()), deriveDayFigures(state, now()));
        !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double shownMs = untilShown.nsecsElapsed() / 1e6;
    QQuickWindow *root = view.window();
    EntriesModel &entries = view.entries();

    // The tick path, as the panel's root takes it every second.
    QTimer ticker;
    ticker.setInterval(1000);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        state.elapsedSeconds = (clock.elapsed() / 1000) * 60;  // a minute a second: the labels change
        root->setProperty("week", QVariant::fromValue(deriveWeekFigures(state, now())));
        root->setProperty("day", QVariant::fromValue(deriveDayFigures(state, now())));
        if (const std::optional<EntryRowModel> row = deriveActiveRow(state, now()))
            entries.updateRow(*row);
    });
    ticker.start();
    QTimer::singleShot(1000, &app, [] {});  // settle
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double cpuPercent = 100.0 * (cpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
    std::printf("%.1f %.3f %.1f\n", shownMs, cpuPercent, residentMegabytes());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const int seconds = 20;
    if (argc == 3 && qstrcmp(argv[1], "--measure") == 0)
        return measure(argc, argv, QByteArray(argv[2]).toInt(), seconds);

    QCoreApplication app(argc, argv);
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    std::printf("load average: %s", loadavg.readAll().constData());
    QList<QList<double>> results;
    for (const int count : {1, 5000}) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure"), QString::number(count)});
        child.waitForFinished(-1);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || fields.size() != 3) {
            std::fprintf(stderr, "measuring %d entries failed: %s\n", count, child.readAllStandardError().constData());
            return 1;
        }
        results << QList<double>{fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble()};
        std::printf("%5d entries: shown in %7.1f ms, CPU %6.3f %% of a core over %d s of ticks, resident %6.1f MB\n",
                    count, results.last()[0], results.last()[1], seconds, results.last()[2]);
    }
    std::printf("5000 / 1: shown x%.1f, CPU x%.1f, resident +%.1f MB\n", results[1][0] / results[0][0],
                results[1][1] / std::max(results[0][1], 1e-3), results[1][2] - results[0][2]);
    return 0;
}
