// Day and week figures, rows and labels derived from the controller's state.

#include "derived_figures.h"

#include <QTest>
#include <QTimeZone>

using namespace tallyfern;

namespace {

// Fixed zone and clock keep the results independent of the machine's settings. `now` is built from
// `zone`, so `zone` has to stay defined first: globals in one source file are initialised in the
// order they are written.
const QTimeZone zone("Europe/Berlin");
// Wednesday 6 March 2024, 15:00 local: weekday index 2, week of Mon 4 March.
const QDateTime now(QDate(2024, 3, 6), QTime(15, 0), zone);
// Passed explicitly because the expected strings spell out dollar amounts and English day and
// month names, which the machine's default locale could change.
const QLocale us(QLocale::English, QLocale::UnitedStates);

// The values are matched to `Project`'s members by position, so reordering those members would
// misplace them. The rate of 85 is the one behind the expected earnings of the running entry.
Project acme()
{
    return Project{QStringLiteral("p1"), QStringLiteral("Acme"), 85.0, QStringLiteral("#ff0000"), true,
                   QStringLiteral("c1"), QStringLiteral("Client A")};
}

// The duration is set independently of the two timestamps, which always span one hour. That lets a
// test store 0 or -30 seconds. Passing `std::nullopt` for the rate or description gives an absent
// value, which is different from an empty string.
TimeEntry entry(const QString &id, qint64 seconds, std::optional<double> rate = 85.0,
                std::optional<QString> description = QStringLiteral("Design"))
{
    TimeEntry e;
    e.id = id;
    e.project_id = QStringLiteral("p1");
    e.description = description;
    e.start_time = QStringLiteral("2024-03-06T08:00:00.000Z");
    e.end_time = QStringLiteral("2024-03-06T09:00:00.000Z");
    e.duration_seconds = seconds;
    e.project_name = QStringLiteral("Acme");
    e.client_name = QStringLiteral("Client A");
    e.rate = rate;
    e.color = QStringLiteral("bg-warning");
    return e;
}

// Day indexes count from Monday as 0, so 2 is the Wednesday of `now`. The week offset keeps its
// default, which the tests rely on being the current week.
TrackingState viewingToday()
{
    TrackingState state;
    state.selectedDay = 2;
    state.loading = false;
    return state;
}

// `elapsed` is the whole running time, including `base`, the part already held in the stored
// totals. `runningFor(7200, 7200)` is therefore a resumed 2 h entry with nothing new on it yet.
TrackingState runningFor(qint64 elapsed, qint64 base = 0)
{
    TrackingState state = viewingToday();
    state.running = true;
    state.activeEntryId = QStringLiteral("run");
    state.activeProject = acme();
    // Milliseconds here, seconds in the fields below: the start is put back from `now` so that the
    // clock and `elapsedSeconds` agree.
    state.startReference = now.toMSecsSinceEpoch() - elapsed * 1000;
    state.elapsedSeconds = elapsed;
    state.baseSeconds = base;
    return state;
}

}  // namespace

// Each test builds a `TrackingState`, passes it to `deriveFigures` with a fixed time and locale,
// and compares the finished figures and labels. Qt Test runs a slot once for each row of the
// `_data` slot of the same name, so the two names must stay paired.
class TestDerivedFigures : public QObject {
    Q_OBJECT

private slots:
    void syntheticRow_data()
    {
        QTest::addColumn<int>("selectedDay");
        QTest::addColumn<int>("weekOffset");
        QTest::addColumn<bool>("alreadyListed");
        QTest::addColumn<bool>("synthetic");
        // The base case; each row below changes a single condition from it, and that alone must
        // stop the extra row from being added.
        QTest::newRow("just started, viewing today") << 2 << 0 << false << true;
        QTest::newRow("another day viewed") << 1 << 0 << false << false;
        QTest::newRow("another week viewed") << 2 << -1 << false << false;
        QTest::newRow("row already read back") << 2 << 0 << true << false;
    }
    void syntheticRow()
    {
        QFETCH(int, selectedDay);
        QFETCH(int, weekOffset);
        QFETCH(bool, alreadyListed);
        QFETCH(bool, synthetic);

        TrackingState state = runningFor(0);
        state.selectedDay = selectedDay;
        state.weekOffset = weekOffset;
        state.dayEntries = {entry(QStringLiteral("old"), 1800)};
        // Same id as `activeEntryId`, so the running entry is already in the list and must not
        // appear twice.
        if (alreadyListed)
            state.dayEntries.prepend(entry(QStringLiteral("run"), 0));

        const DerivedFigures figures = deriveFigures(state, now, us);
        // `||` binds tighter than `?:`, so this reads as (synthetic or listed) ? 2 : 1. The
        // running entry makes the second row either way.
        const qsizetype expectedRows = synthetic || alreadyListed ? 2 : 1;
        QCOMPARE(figures.entries.size(), expectedRows);
        if (synthetic) {
            const EntryRowModel &first = figures.entries.first();
            QCOMPARE(first.id, QStringLiteral("run"));
            QCOMPARE(first.projectName, QStringLiteral("Acme"));  // no description: the project's name
            QCOMPARE(first.durationLabel, QStringLiteral("0m"));
            QVERIFY(first.isActive && !first.isLast);
            QVERIFY(figures.entries.last().isLast);
            QCOMPARE(figures.day.todayHoursLabel, QStringLiteral("30m"));  // the new row adds 0 s to the old 1800 s
        }
    }

    void syntheticRowCountsInTheDay()
    {
        TrackingState state = runningFor(3600);
        state.dayEntries = {entry(QStringLiteral("old"), 1800)};
        // The running entry has no stored row here, so its time reaches the day's total only
        // through the added row: 3600 + 1800 = 5400 s.
        const DerivedFigures figures = deriveFigures(state, now, us);
        QCOMPARE(figures.day.todayHoursLabel, QStringLiteral("1h 30m"));
        QCOMPARE(figures.day.todayEarnings, QStringLiteral("$127.50"));  // 1.5 h at 85
    }

    void rowTitles_data()
    {
        // A `QString` column cannot hold "absent", so this flag tells a missing description from
        // an empty one; the text is ignored when it is false.
        QTest::addColumn<bool>("hasDescription");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("hasProject");
        QTest::addColumn<QString>("title");
        QTest::newRow("description") << true << "Design" << true << "Design";
        QTest::newRow("empty description") << true << "" << true << "Acme";
        QTest::newRow("no description") << false << "" << true << "Acme";
        QTest::newRow("neither") << true << "" << false << "Untitled";
        // Megabytes of text would freeze the row's layout: cut before it reaches the view.
        QTest::newRow("5 MB description") << true << QString(5'000'000, QLatin1Char('x')) << true
                                          << QString(500, QLatin1Char('x'));
    }
    void rowTitles()
    {
        QFETCH(bool, hasDescription);
        QFETCH(QString, description);
        QFETCH(bool, hasProject);
        QFETCH(QString, title);
        TrackingState state = viewingToday();
        TimeEntry e = entry(QStringLiteral("e"), 60, std::nullopt,
                            hasDescription ? std::optional(description) : std::nullopt);
        // Only the name is cleared. The project id stays set, so the title falls back on the name
        // and not on the id.
        if (!hasProject)
            e.project_name.reset();
        state.dayEntries = {e};
        QCOMPARE(deriveFigures(state, now, us).entries.first().projectName, title);
    }

    void rowSecondsAndEarnings()
    {
        TrackingState state = runningFor(5400);
        // The stored 100 s of the running row are replaced by the live 5400 s, not added to them.
        // The day's total is 5400 + 0 + 3600 = 9000 s, or 2h 30m.
        state.dayEntries = {entry(QStringLiteral("run"), 100), entry(QStringLiteral("neg"), -30),
                            entry(QStringLiteral("norate"), 3600, std::nullopt)};
        const DerivedFigures figures = deriveFigures(state, now, us);
        QCOMPARE(figures.entries[0].durationSeconds, 5400);  // the running row shows its live time
        QCOMPARE(figures.entries[0].earnings, QStringLiteral("$127.50"));
        QCOMPARE(figures.entries[1].durationSeconds, 0);  // negative stored time counts as 0
        QCOMPARE(figures.entries[2].earnings, QStringLiteral("$0.00"));  // no rate
        QCOMPARE(figures.entries[2].clientName, QStringLiteral("Client A"));
        QCOMPARE(figures.entries[2].color, QStringLiteral("bg-warning"));
        QCOMPARE(figures.day.todayHoursLabel, QStringLiteral("2h 30m"));
    }

    void barScale_data()
    {
        QTest::addColumn<qint64>("longestDay");
        QTest::addColumn<double>("maxHours");
        // The scale never drops below 8 hours. Even in this row Wednesday holds 3600 s, set in the
        // test below, and that hour does not lower it.
        QTest::newRow("nothing tracked") << qint64(0) << 8.0;
        QTest::newRow("under 8 hours") << qint64(4 * 3600) << 8.0;
        QTest::newRow("9.5 hours") << qint64(9.5 * 3600) << 9.5;
    }
    void barScale()
    {
        QFETCH(qint64, longestDay);
        QFETCH(double, maxHours);
        // Were the running 20 hours counted, the scale would be 20 in every row.
        TrackingState state = runningFor(20 * 3600);  // live seconds never reach the bars
        state.weekSeconds = {0, longestDay, 3600, 0, 0, 0, 0};
        const DerivedFigures figures = deriveFigures(state, now, us);
        QCOMPARE(figures.week.maxHours, maxHours);
        QCOMPARE(figures.week.days[1].hours, longestDay / 3600.0);
    }

    void liveWeekSeconds()
    {
        // Resuming a 2 h entry: the stored week already holds its 2 h.
        TrackingState state = runningFor(7200, 7200);
        state.weekSeconds = {0, 0, 7200, 0, 0, 0, 0};
        // Two stored hours at 85, matching the 7200 s above.
        state.weekEarningsBase = 170;
        DerivedFigures figures = deriveFigures(state, now, us);
        QCOMPARE(figures.week.weekHoursLabel, QStringLiteral("2h 0m"));
        QCOMPARE(figures.week.weekEarnings, QStringLiteral("$170.00"));

        // `now` and `startReference` stay as they were, so the extra ten minutes can come only
        // from this field. The week gains elapsed minus base, 7800 - 7200 = 600 s.
        state.elapsedSeconds = 7200 + 600;  // ten minutes later
        figures = deriveFigures(state, now, us);
        QCOMPARE(figures.week.weekHoursLabel, QStringLiteral("2h 10m"));
        QCOMPARE(figures.week.weekTotalLabel, QStringLiteral("2h 10m"));
        QCOMPARE(figures.week.weekEarnings, QStringLiteral("$184.17"));  // + 10 min at 85

        state.weekOffset = -1;  // an earlier week shows its stored figures only
        figures = deriveFigures(state, now, us);
        QCOMPARE(figures.week.weekHoursLabel, QStringLiteral("2h 0m"));
        QCOMPARE(figures.week.weekEarnings, QStringLiteral("$170.00"));
    }

    void daysAndLabels()
    {
        TrackingState state = viewingToday();
        state.selectedDay = 4;
        DerivedFigures figures = deriveFigures(state, now, us);
        QCOMPARE(figures.week.days.size(), 7);
        QCOMPARE(figures.week.days[0].label, QStringLiteral("Mon"));
        // Today counts as neither past nor future, so the past ends at Tuesday, index 1.
        QVERIFY(figures.week.days[2].isToday && !figures.week.days[2].isPast);
        QVERIFY(figures.week.days[1].isPast && !figures.week.days[3].isPast);
        QVERIFY(figures.week.days[5].isWeekend && figures.week.days[6].isWeekend && !figures.week.days[4].isWeekend);
        QVERIFY(!figures.day.isViewingToday);
        QCOMPARE(figures.week.weekLabel, QStringLiteral("Mar 4 \u2013 Mar 10"));
        QCOMPARE(figures.day.dayLabel, QStringLiteral("Friday"));
        QCOMPARE(figures.day.dateLabel, QStringLiteral("Mar 8"));

        // Crosses a month end in a leap year: seven days before Monday 4 March is 26 February, and
        // that week's Friday is 1 March.
        state.weekOffset = -1;
        figures = deriveFigures(state, now, us);
        QCOMPARE(figures.week.weekLabel, QStringLiteral("Feb 26 \u2013 Mar 3"));
        QCOMPARE(figures.day.dateLabel, QStringLiteral("Mar 1"));
        // Last week's Wednesday shares today's index, so comparing the index alone would wrongly
        // mark it as today.
        for (const DaySummary &day : figures.week.days)
            QVERIFY(day.isPast && !day.isToday);
    }

    void sundayBelongsToTheWeekBefore()
    {
        // The US locale starts its week on Sunday, yet the expected week still runs from Monday:
        // this Sunday closes the week of 4 March instead of opening a new one.
        const QDateTime sunday(QDate(2024, 3, 10), QTime(23, 30), zone);
        TrackingState state = viewingToday();
        // Replaces the helper's Wednesday, which is today only for the shared `now`.
        state.selectedDay = 6;
        const DerivedFigures figures = deriveFigures(state, sunday, us);
        QVERIFY(figures.day.isViewingToday);
        QVERIFY(figures.week.days[6].isToday);
        QCOMPARE(figures.week.weekLabel, QStringLiteral("Mar 4 \u2013 Mar 10"));
    }
};

// Runs on a core application without a GUI, since nothing here opens a window. The `.moc` include
// below is needed because the `Q_OBJECT` class is defined in a source file.
QTEST_GUILESS_MAIN(TestDerivedFigures)
#include "test_derived_figures.moc"
