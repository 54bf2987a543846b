/*
 * Tests how many seconds of a time entry count towards one calendar day. An entry lying wholly
 * inside the day keeps its stored duration, while one that crosses a boundary is measured from its
 * instants, cut to the day. Rows give local wall-clock times, which at() turns into UTC text, and
 * dayRange() supplies the bounds in the same zone. Days of 23 and 25 hours and unreadable instants
 * are covered too.
 */
#include "day_clipping.h"
#include "instant.h"

#include <QDateTime>
#include <QTest>

using namespace tallyfern;

namespace {

// "yyyy-MM-dd HH:mm" in the zone, as the backend would send it (UTC text).
QString at(const QTimeZone &zone, const QString &local)
{
    // Parsing yields a time in the machine's own zone, so only its date and clock time are reused.
    // In Berlin "2024-05-07 01:30" becomes 23:30Z on 6 May.
    const QDateTime dt = QDateTime::fromString(local, QStringLiteral("yyyy-MM-dd HH:mm"));
    return formatInstant(QDateTime(dt.date(), dt.time(), zone).toMSecsSinceEpoch());
}

}  // namespace

class TestDayClipping : public QObject {
    Q_OBJECT

private slots:
    void secondsOnDay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("start");   // local
        QTest::addColumn<QString>("end");     // local; empty while running
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("now");     // local
        QTest::addColumn<qint64>("seconds");

        const QString now = QStringLiteral("2024-05-07 12:00");
        // The same rows run in both zones with the same results, because days and times are local
        // to the zone.
        for (const QByteArray &zone : {QByteArray("Europe/Berlin"), QByteArray("Asia/Tokyo")}) {
            // Streams the zone at once, so each row below continues with the day column.
            const auto row = [&zone](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", zone.constData(), name) << zone;
            };
            // From midnight to 01:30 is 5400 seconds; the stored 12600 is ignored once the entry
            // is cut.
            row("across midnight, listed for the later day")
                << QDate(2024, 5, 7) << "2024-05-06 22:00" << "2024-05-07 01:30" << qint64(12600) << now << qint64(5400);
            // The day ends at 23:59:59.999, so two hours come to 7199.999 seconds and are rounded
            // down. Both halves together give 12599, one less than the stored time.
            row("across midnight, listed for the earlier day")
                << QDate(2024, 5, 6) << "2024-05-06 22:00" << "2024-05-07 01:30" << qint64(12600) << now << qint64(7199);
            row("inside the day keeps the tracked time")
                << QDate(2024, 5, 7) << "2024-05-07 10:00" << "2024-05-07 11:00" << qint64(1800) << now << qint64(1800);
            row("starting exactly at midnight is inside")
                << QDate(2024, 5, 7) << "2024-05-07 00:00" << "2024-05-07 01:00" << qint64(100) << now << qint64(100);
            // The next midnight already lies one millisecond outside the day, so the stored 100
            // gives way to the measured 13:59:59.
            row("ending at the next midnight is cut")
                << QDate(2024, 5, 6) << "2024-05-06 10:00" << "2024-05-07 00:00" << qint64(100) << now << qint64(50399);
            row("running since yesterday counts from midnight to now")
                << QDate(2024, 5, 7) << "2024-05-06 23:00" << "" << qint64(0) << now << qint64(43200);
            // Three hours have passed by noon, yet the stored 60 wins because the entry started
            // within the day.
            row("running since this morning keeps the stored time")
                << QDate(2024, 5, 7) << "2024-05-07 09:00" << "" << qint64(60) << now << qint64(60);
            // Now is earlier than the start of 8 May, and the negative span becomes zero.
            row("running, listed for a later day, shows nothing")
                << QDate(2024, 5, 8) << "2024-05-07 09:00" << "" << qint64(60) << now << qint64(0);
            row("whole day inside a longer entry")
                << QDate(2024, 5, 7) << "2024-05-06 12:00" << "2024-05-08 12:00" << qint64(0) << now << qint64(86399);
        }
        const QByteArray berlin("Europe/Berlin");
        // Clocks jump from 02:00 to 03:00 on this day, so midnight to 04:00 is three real hours,
        // 10800 seconds.
        QTest::newRow("Berlin, 23-hour day, across its start")
            << berlin << QDate(2024, 3, 31) << "2024-03-30 23:00" << "2024-03-31 04:00" << qint64(0) << now << qint64(10800);
        QTest::newRow("Berlin, 23-hour day, the day before")
            << berlin << QDate(2024, 3, 30) << "2024-03-30 23:00" << "2024-03-31 04:00" << qint64(0) << now << qint64(3599);
        QTest::newRow("Berlin, 23-hour day, covered whole")
            << berlin << QDate(2024, 3, 31) << "2024-03-30 12:00" << "2024-04-01 12:00" << qint64(0) << now << qint64(82799);
        // The repeated hour makes midnight to 04:00 five hours. Now lies before these October
        // entries but plays no part, as they have an end.
        QTest::newRow("Berlin, 25-hour day, across its start")
            << berlin << QDate(2024, 10, 27) << "2024-10-26 22:00" << "2024-10-27 04:00" << qint64(0) << now << qint64(18000);
        QTest::newRow("Berlin, 25-hour day, covered whole")
            << berlin << QDate(2024, 10, 27) << "2024-10-26 12:00" << "2024-10-28 12:00" << qint64(0) << now << qint64(89999);
        QTest::newRow("Berlin, 25-hour day, inside keeps the tracked time")
            << berlin << QDate(2024, 10, 27) << "2024-10-27 01:00" << "2024-10-27 05:00" << qint64(7) << now << qint64(7);
    }
    void secondsOnDay()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(qint64, stored);
        QFETCH(QString, now);
        QFETCH(qint64, seconds);
        const QTimeZone tz(zone);
        TimeEntry entry;
        entry.start_time = at(tz, start);
        // An end_time left unset marks the entry as running.
        if (!end.isEmpty())
            entry.end_time = at(tz, end);
        entry.duration_seconds = stored;
        // Dereferenced without a check, which relies on the now column holding a valid time.
        const qint64 nowMs = *parseInstant(at(tz, now));
        // The qualifier is needed because the slot of the same name hides the function.
        QCOMPARE(tallyfern::secondsOnDay(entry, dayRange(day, tz), nowMs), seconds);
    }

    // One bad instant is enough to fall back to the stored duration. In the second row, treating
    // "soon" as still running would give 0 instead of 42, since now is the epoch.
    void unreadableInstantsKeepTheStoredTime_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("start") << "not a time" << "2024-05-07T10:00:00Z";
        QTest::newRow("end") << "2024-05-05T10:00:00Z" << "soon";
    }
    void unreadableInstantsKeepTheStoredTime()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        TimeEntry entry;
        entry.start_time = start;
        entry.end_time = end;
        entry.duration_seconds = 42;
        const QTimeZone utc = QTimeZone::utc();
        QCOMPARE(tallyfern::secondsOnDay(entry, dayRange(QDate(2024, 5, 7), utc), 0), qint64(42));
    }
};

// Defines main(), so this test needs its own executable, apart from other tests that do the same.
QTEST_APPLESS_MAIN(TestDayClipping)
#include "test_day_clipping.moc"
