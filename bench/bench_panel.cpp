// Prints the median cost of the status item's drawing pass (render + PNG encode) and of one
// rebuild of the derived figures for a day of 200 entries.

#include "derived_figures.h"
#include "status_image.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimeZone>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tallyfern;

template <typename F>
double medianMicroseconds(int runs, F &&work)
{
    std::vector<double> samples;
    samples.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work(i);
        samples.push_back(timer.nsecsElapsed() / 1000.0);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    qint64 sink = 0;
    const double drawing = medianMicroseconds(500, [&](int i) {
        sink += renderStatusImage(true, formatClock(3000 + i), Appearance::Dark).bytes.size();
    });

    const QTimeZone zone("Europe/Berlin");
    const QDateTime now(QDate(2024, 3, 6), QTime(15, 0), zone);
    TrackingState state;
    state.selectedDay = 2;
    state.running = true;
    state.activeEntryId = QStringLiteral("running");
    state.activeProject = Project{QStringLiteral("p"), QStringLiteral("Acme"), 85.0, QStringLiteral("#735b85"), true,
                                  std::nullopt, QStringLiteral("Client")};
    state.elapsedSeconds = 1234;
    state.weekSeconds = {3600, 7200, 1800, 0, 0, 0, 0};
    for (int i = 0; i < 200; ++i) {
        TimeEntry entry;
        entry.id = QString::number(i);
        entry.project_id = QStringLiteral("p");
        entry.description = i % 3 ? QStringLiteral("Work item %1").arg(i) : QString();
        entry.project_name = QStringLiteral("Acme");
        entry.client_name = QStringLiteral("Client");
        entry.duration_seconds = 60 * (i % 90);
        entry.rate = i % 5 ? std::optional(85.0) : std::nullopt;
        entry.color = QStringLiteral("bg-sage-500");
        state.dayEntries << entry;
    }
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const double figures = medianMicroseconds(500, [&](int i) {
        state.elapsedSeconds = 1234 + i;
        sink += deriveFigures(state, now, locale).entries.size();
    });

    std::printf("status drawing pass (render + PNG): median %.1f us (target < 2000 us)\n", drawing);
    std::printf("derived figures, 200 entries:      median %.1f us (target < 500 us)\n", figures);
    return sink > 0 ? 0 : 1;
}
