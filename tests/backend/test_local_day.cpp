/*
 * Checks that dayRange and weekRange turn a calendar date and a time zone into a range of UTC
 * milliseconds with both ends included. Qt Test calls each slot ending in _data first, then runs
 * the slot of the same base name once per table row. The day tables give lengths in hours because
 * a clock change makes a day 23 or 25 hours long. The week test builds on the day test: its bounds
 * are compared with dayRange of the first and the seventh day.
 */
#include "local_day.h"

#include <QDateTime>
#include <QTest>

using namespace tallyfern;

class TestLocalDay : public QObject {
    Q_OBJECT

private slots:
    void days_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("start");  // UTC
        QTest::addColumn<qint64>("hours");
        QTest::newRow("Berlin, ordinary day")
            << QByteArray("Europe/Berlin") << QDate(2024, 5, 6) << "2024-05-05T22:00:00.000Z" << qint64(24);
        // The day starts at UTC+1 (23:00Z) and ends at UTC+2 (22:00Z on the 31st), which leaves 23
        // hours.
        QTest::newRow("Berlin, clocks go forward")
            << QByteArray("Europe/Berlin") << QDate(2024, 3, 31) << "2024-03-30T23:00:00.000Z" << qint64(23);
        QTest::newRow("Berlin, clocks go back")
            << QByteArray("Europe/Berlin") << QDate(2024, 10, 27) << "2024-10-26T22:00:00.000Z" << qint64(25);
        QTest::newRow("Berlin, day after the change")
            << QByteArray("Europe/Berlin") << QDate(2024, 10, 28) << "2024-10-27T23:00:00.000Z" << qint64(24);
        QTest::newRow("Tokyo, no daylight saving")
            << QByteArray("Asia/Tokyo") << QDate(2024, 3, 31) << "2024-03-30T15:00:00.000Z" << qint64(24);
        QTest::newRow("New York, clocks go forward")
            << QByteArray("America/New_York") << QDate(2024, 3, 10) << "2024-03-10T05:00:00.000Z" << qint64(23);
        // Clocks jump from 00:00 to 01:00, so the first instant of this date is 01:00 at UTC-3,
        // which is 04:00Z. A start computed from 00:00 has no such local time to rest on.
        QTest::newRow("Santiago, midnight skipped")
            << QByteArray("America/Santiago") << QDate(2024, 9, 8) << "2024-09-08T04:00:00.000Z" << qint64(23);
        // At the end of 6 April the clock returns to 23:00, so that hour runs twice. The range
        // must reach to the end of the second pass, 04:00Z on the 7th, which gives 25 hours.
        QTest::newRow("Santiago, midnight repeated")
            << QByteArray("America/Santiago") << QDate(2024, 4, 6) << "2024-04-06T03:00:00.000Z" << qint64(25);
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2024, 2, 29) << "2024-02-29T00:00:00.000Z" << qint64(24);
    }
    void days()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QString, start);
        QFETCH(qint64, hours);
        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        const InstantRange range = dayRange(day, tz);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(range.startMs, Qt::UTC).toString(Qt::ISODateWithMs),
                 start);
        // endMs is the last millisecond inside the range, hence the added 1: a 23-hour day must
        // come to 82,800,000.
        QCOMPARE(range.endMs - range.startMs + 1, hours * 3600 * 1000);
        // The day ends on the last millisecond of its own date, and the next day follows on.
        const QDateTime last = QDateTime::fromMSecsSinceEpoch(range.endMs, tz);
        QCOMPARE(last.date(), day);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(range.endMs + 1, tz).date(), day.addDays(1));
        QCOMPARE(dayRange(day.addDays(1), tz).startMs, range.endMs + 1);
    }

    void weeks_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("firstDay");
        QTest::addColumn<qint64>("hours");
        QTest::newRow("Berlin, ordinary week") << QByteArray("Europe/Berlin") << QDate(2024, 5, 6) << qint64(168);
        // Six days of 24 hours and the 23-hour Sunday, 31 March, make 167.
        QTest::newRow("Berlin, spring change") << QByteArray("Europe/Berlin") << QDate(2024, 3, 25) << qint64(167);
        QTest::newRow("Berlin, autumn change") << QByteArray("Europe/Berlin") << QDate(2024, 10, 21) << qint64(169);
        QTest::newRow("Tokyo") << QByteArray("Asia/Tokyo") << QDate(2024, 10, 21) << qint64(168);
    }
    void weeks()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, firstDay);
        QFETCH(qint64, hours);
        const QTimeZone tz(zone);
        const InstantRange week = weekRange(firstDay, tz);
        QCOMPARE(week.startMs, dayRange(firstDay, tz).startMs);
        QCOMPARE(week.endMs, dayRange(firstDay.addDays(6), tz).endMs);
        QCOMPARE(week.endMs - week.startMs + 1, hours * 3600 * 1000);
        // A fixed 168 hours would end the spring week at 00:59:59.999 on the following Monday, so
        // the local time of the end is checked too.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(week.endMs, tz).time(), QTime(23, 59, 59, 999));
    }
};

QTEST_APPLESS_MAIN(TestLocalDay)
#include "test_local_day.moc"
