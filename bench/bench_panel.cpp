// Prints the median cost of the status item's drawing pass (render + PNG encode) and of one tick of
// a running timer over a day of 200 entries, both ways the panel can bring its views up to date:
// rebuilding every figure and row (what a refresh does, and what every tick once did, with the rows
// handed to the views as maps) and the tick path (the week and day figures and the running row).
// With the rows in a keyed model, it also counts the model's row signals per tick: what the views
// re-create or re-read.

#include "derived_figures.h"
#include "entries_model.h"
#include "status_image.h"
#include "view_rules.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimeZone>
#include <QVariantMap>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tallyfern;

namespace {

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

// Every row as a map of its fields: how the rows once reached the views, rebuilt on every tick.
QVariantList rowsAsMaps(const QList<EntryRowModel> &rows)
{
    QVariantList list;
    for (const EntryRowModel &row : rows)
        list << QVariantMap{{QStringLiteral("id"), row.id},
                            {QStringLiteral("projectName"), row.projectName},
                            {QStringLiteral("clientName"), row.clientName},
                            {QStringLiteral("durationSeconds"), row.durationSeconds},
                            {QStringLiteral("durationLabel"), row.durationLabel},
                            {QStringLiteral("earnings"), row.earnings},
                            {QStringLiteral("isActive"), row.isActive},
                            {QStringLiteral("isLast"), row.isLast},
                            {QStringLiteral("color"), resolveProjectColor(row.color)},
                            {QStringLiteral("editText"), durationEditText(row.durationSeconds)}};
    return list;
}

TrackingState dayOf(int count)
{
    TrackingState state;
    state.selectedDay = 2;
    state.running = true;
    state.activeEntryId = QStringLiteral("0");
    state.activeProject = Project{QStringLiteral("p"), QStringLiteral("Acme"), 85.0, QStringLiteral("#735b85"), true,
                                  std::nullopt, QStringLiteral("Client")};
    state.elapsedSeconds = 1234;
    state.weekSeconds = {3600, 7200, 1800, 0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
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
    return state;
}

}  // namespace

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
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    TrackingState state = dayOf(200);

    const double rebuild = medianMicroseconds(500, [&](int i) {
        state.elapsedSeconds = 1234 + i;
        const DerivedFigures figures = deriveFigures(state, now, locale);
        sink += rowsAsMaps(figures.entries).size();
    });

    EntriesModel model;
    model.update(deriveEntryRows(state, now, locale));
    qint64 changedRows = 0;
    qint64 recreatedRows = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changedRows; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++recreatedRows; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++recreatedRows; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++recreatedRows; });
    const int ticks = 500;
    const double tick = medianMicroseconds(ticks, [&](int i) {
        // A minute per tick, so every tick changes the running row's label.
        state.elapsedSeconds = 1234 + 60 * i;
        sink += deriveWeekFigures(state, now, locale).days.size();
        sink += deriveDayFigures(state, now, locale).entryCountText.size();
        if (const std::optional<EntryRowModel> row = deriveActiveRow(state, now, locale))
            model.updateRow(*row);
    });

    std::printf("status drawing pass (render + PNG):            median %8.1f us\n", drawing);
    std::printf("tick, 200 entries, everything rebuilt as maps: median %8.1f us, 200 row maps re-created\n", rebuild);
    std::printf("tick, 200 entries, tick path:                  median %8.1f us, %.2f rows changed, "
                "%lld rows re-created in %d ticks\n",
                tick, double(changedRows) / ticks, recreatedRows, ticks);
    std::printf("ratio rebuilt / tick path: %.1f\n", rebuild / tick);
    return sink > 0 ? 0 : 1;
}
