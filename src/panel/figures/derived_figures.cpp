/*
 * Turns one TrackingState and one moment into the texts and rows the panel shows, without changing
 * the state. displayEntries makes the day's list, and the day totals, the row models and the
 * active row all start from it, so they agree with each other. rowSeconds swaps in the elapsed
 * count for the running entry wherever a row is measured. The week takes another path: it adds up
 * the stored totals per weekday and the running seconds that are not in them yet.
 */
#include "derived_figures.h"

#include "calendar.h"
#include "formatting.h"
#include "instant.h"
#include "view_rules.h"

#include <algorithm>

namespace tallyfern {

namespace {

// Both tables start on Monday, in step with state.weekSeconds and weekdayIndex, so indexes 5 and 6
// are the weekend.
const char *const shortNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const longNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

bool isActiveRow(const TrackingState &state, const QString &id)
{
    return state.running && state.activeEntryId == id;
}

qint64 rowSeconds(const TrackingState &state, const TimeEntry &entry)
{
    return std::max<qint64>(0, isActiveRow(state, entry.id) ? state.elapsedSeconds : entry.duration_seconds);
}

// 5400 seconds at a rate of 80 give 1.5 * 80 = 120. An entry without a rate earns 0.
double rowAmount(qint64 seconds, const std::optional<double> &rate)
{
    return rate && *rate != 0 ? seconds / 3600.0 * *rate : 0;
}

// Fills EntryRowModel::projectName, so that field holds the description whenever there is one.
QString rowTitle(const TimeEntry &entry)
{
    if (entry.description && !entry.description->isEmpty())
        return entry.description->left(kMaxShownTextLength);
    if (entry.project_name && !entry.project_name->isEmpty())
        return entry.project_name->left(kMaxShownTextLength);
    return QStringLiteral("Untitled");
}

bool isViewingToday(const TrackingState &state, const QDate &today)
{
    return state.weekOffset == 0 && state.selectedDay == weekdayIndex(today);
}

QDate viewedWeekStart(const TrackingState &state, const QDate &today)
{
    // The cast widens the offset before the multiplication, so a large one cannot overflow an int.
    return weekStartOf(today).addDays(7 * qint64(state.weekOffset));
}

EntryRowModel rowModel(const TrackingState &state, const TimeEntry &entry, bool isLast, const QLocale &locale)
{
    const qint64 seconds = rowSeconds(state, entry);
    // Fills the fields by position, in the order EntryRowModel declares them. Several neighbours
    // are strings, so a swapped pair would still compile.
    return {entry.id,
            rowTitle(entry),
            entry.client_name.value_or(QString()).left(kMaxShownTextLength),
            seconds,
            formatHoursMinutes(seconds),
            formatMoney(rowAmount(seconds, entry.rate), locale),
            isActiveRow(state, entry.id),
            isLast,
            entry.color.value_or(QString())};
}

}  // namespace

QList<TimeEntry> displayEntries(const TrackingState &state, bool viewingToday, qint64 nowMs)
{
    QList<TimeEntry> rows = state.dayEntries;
    const bool listed = state.activeEntryId
        && std::any_of(rows.cbegin(), rows.cend(), [&](const TimeEntry &e) { return e.id == *state.activeEntryId; });
    if (state.running && state.activeEntryId && viewingToday && state.activeProject && !listed) {
        const Project &project = *state.activeProject;
        TimeEntry synthetic;
        synthetic.id = *state.activeEntryId;
        synthetic.project_id = project.id;
        synthetic.project_name = project.name;
        synthetic.client_name = project.client_name;
        synthetic.rate = project.rate;
        synthetic.color = project.color;
        synthetic.is_billable = project.is_billable;
        synthetic.start_time = formatInstant(state.startReference.value_or(nowMs));
        synthetic.duration_seconds = state.elapsedSeconds;
        rows.prepend(synthetic);
    }
    return rows;
}

QVariantList WeekFigures::dayList() const
{
    QVariantList list;
    for (const DaySummary &day : days)
        list << QVariant::fromValue(day);
    return list;
}

WeekFigures deriveWeekFigures(const TrackingState &state, const QDateTime &now, const QLocale &locale)
{
    WeekFigures figures;
    const QDate today = now.date();
    const int todayIndex = weekdayIndex(today);
    for (int i = 0; i < 7; ++i) {
        DaySummary day;
        day.label = QLatin1String(shortNames[i]);
        day.hours = state.weekSeconds[i] / 3600.0;
        // A day without any time shows a dash; a few seconds already read 0:00.
        day.timeLabel = day.hours > 0 ? dayTimeLabel(day.hours) : QStringLiteral("\u2014");
        day.isToday = state.weekOffset == 0 && i == todayIndex;
        day.isPast = state.weekOffset < 0 || i < todayIndex;
        day.isWeekend = i >= 5;
        // maxHours starts at 8 and can only grow: a longest day of 5 hours leaves it at 8, one of
        // 10 raises it to 10.
        figures.maxHours = std::max(figures.maxHours, day.hours);
        figures.days << day;
    }

    // The running entry's seconds beyond what the stored week totals already hold.
    const qint64 live = state.running && state.weekOffset == 0
        ? std::max<qint64>(0, state.elapsedSeconds - state.baseSeconds)
        : 0;
    // With 7200 stored seconds, 900 elapsed and a base of 600, live is 300 and the week shows 7500
    // seconds. The hours per day above leave live out.
    qint64 weekSeconds = live;
    for (qint64 seconds : state.weekSeconds)
        weekSeconds += seconds;
    double weekAmount = state.weekEarningsBase;
    if (live > 0 && state.activeProject)
        weekAmount += rowAmount(live, state.activeProject->rate);
    figures.weekHoursLabel = formatHoursMinutes(weekSeconds);
    figures.weekTotalLabel = figures.weekHoursLabel;
    figures.weekEarnings = formatMoney(weekAmount, locale);
    figures.weekLabel = formatWeekRange(viewedWeekStart(state, today));
    return figures;
}

DayFigures deriveDayFigures(const TrackingState &state, const QDateTime &now, const QLocale &locale)
{
    DayFigures figures;
    const QDate today = now.date();
    figures.isViewingToday = isViewingToday(state, today);
    const QList<TimeEntry> rows = displayEntries(state, figures.isViewingToday, now.toMSecsSinceEpoch());
    qint64 daySeconds = 0;
    double dayAmount = 0;
    for (const TimeEntry &entry : rows) {
        const qint64 seconds = rowSeconds(state, entry);
        daySeconds += seconds;
        dayAmount += rowAmount(seconds, entry.rate);
    }
    figures.todayHoursLabel = formatHoursMinutes(daySeconds);
    figures.todayEarnings = formatMoney(dayAmount, locale);
    figures.entryCountText = entryCountText(int(rows.size()));
    // Keeps the index inside longNames. The date below uses the same clamped day, so name and date
    // belong together.
    const int selected = std::clamp(state.selectedDay, 0, 6);
    figures.dayLabel = QLatin1String(longNames[selected]);
    figures.dateLabel = formatShortDate(viewedWeekStart(state, today).addDays(selected));
    return figures;
}

QList<EntryRowModel> deriveEntryRows(const TrackingState &state, const QDateTime &now, const QLocale &locale)
{
    const QList<TimeEntry> rows = displayEntries(state, isViewingToday(state, now.date()), now.toMSecsSinceEpoch());
    QList<EntryRowModel> models;
    models.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        models << rowModel(state, rows[i], i == rows.size() - 1, locale);
    return models;
}

// Builds the whole list even for one row, because isLast depends on the row's place in it.
std::optional<EntryRowModel> deriveActiveRow(const TrackingState &state, const QDateTime &now, const QLocale &locale)
{
    if (!state.running || !state.activeEntryId)
        return std::nullopt;
    const QList<TimeEntry> rows = displayEntries(state, isViewingToday(state, now.date()), now.toMSecsSinceEpoch());
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].id == *state.activeEntryId)
            return rowModel(state, rows[i], i == rows.size() - 1, locale);
    return std::nullopt;
}

DerivedFigures deriveFigures(const TrackingState &state, const QDateTime &now, const QLocale &locale)
{
    // All three get the same now, so midnight passing between the calls cannot make them disagree
    // about which day is today.
    return {deriveWeekFigures(state, now, locale), deriveDayFigures(state, now, locale),
            deriveEntryRows(state, now, locale)};
}

}  // namespace tallyfern
