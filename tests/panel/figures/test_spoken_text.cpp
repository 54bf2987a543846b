// What a screen reader is told for durations, sidebar days and entry rows.

#include "spoken_text.h"

#include <QtTest>
#include <limits>

using namespace tallyfern;

// Checks the exact English wording that SpokenText builds from numbers and strings. Qt Test calls
// the slot with the _data suffix first to fill a table, then runs the slot of the same name once
// per row. QFETCH looks columns up by name and type, so both must agree between the two slots. The
// rows for days and entries contain duration wording as well, so a change to that wording has to
// be carried through all four tables.
class TestSpokenText : public QObject {
    Q_OBJECT

private slots:
    void duration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("nothing") << qint64(0) << "0 minutes";
        QTest::newRow("under a minute") << qint64(59) << "0 minutes";
        QTest::newRow("one minute") << qint64(60) << "1 minute";
        // 2730 seconds are 45.5 minutes; expecting 45 shows that leftover seconds are dropped, not
        // rounded.
        QTest::newRow("minutes") << qint64(45 * 60 + 30) << "45 minutes";
        QTest::newRow("one hour") << qint64(3600) << "1 hour";
        // The leftover 59 seconds make no full minute, and a minutes part of zero is left out
        // after an hours part.
        QTest::newRow("hours") << qint64(2 * 3600 + 59) << "2 hours";
        QTest::newRow("hour and a minute") << qint64(3660) << "1 hour 1 minute";
        QTest::newRow("hours and minutes") << qint64(5400) << "1 hour 30 minutes";
        // Hours are not carried over into days, so they keep counting past 24.
        QTest::newRow("over a day") << qint64(27 * 3600 + 5 * 60) << "27 hours 5 minutes";
        QTest::newRow("negative") << qint64(-120) << "0 minutes";
        // 9223372036854775807 seconds are 2562047788015215 hours and 1807 seconds, hence 30
        // minutes. Narrowing the hours to int, or adding to the seconds before dividing, would
        // overflow here.
        QTest::newRow("huge") << std::numeric_limits<qint64>::max() << "2562047788015215 hours 30 minutes";
    }
    void duration()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, spoken);
        QCOMPARE(SpokenText::duration(seconds), spoken);
    }

    // Day hours are rounded to whole minutes, as the sidebar's "7:05" is.
    void hours_data()
    {
        QTest::addColumn<double>("hours");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("none") << 0.0 << "0 minutes";
        QTest::newRow("seconds round down") << 0.0014 << "0 minutes";
        // 0.0084 hours are 30.24 seconds, just over half a minute, so they round up. The row above
        // is about 5 seconds and rounds down.
        QTest::newRow("seconds round up") << 0.0084 << "1 minute";
        // 7.0833 hours are 424.998 minutes. Cutting the fraction off would speak 4 minutes instead
        // of 5.
        QTest::newRow("seven five") << 7.0833 << "7 hours 5 minutes";
        QTest::newRow("four") << 4.0 << "4 hours";
        QTest::newRow("negative") << -1.0 << "0 minutes";
        // NaN compares false with everything, so a plain "less than zero" test does not catch it,
        // and converting NaN or infinity to an integer is undefined in C++.
        QTest::newRow("not a number") << std::nan("") << "0 minutes";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0 minutes";
    }
    void hours()
    {
        QFETCH(double, hours);
        QFETCH(QString, spoken);
        QCOMPARE(SpokenText::hours(hours), spoken);
    }

    void day_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("hours");
        QTest::addColumn<bool>("isToday");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("past day") << "Tue" << 4.0 << false << "Tue, 4 hours";
        QTest::newRow("today") << "Wed" << 7.5 << true << "Wed, 7 hours 30 minutes, today";
        QTest::newRow("empty day") << "Sun" << 0.0 << false << "Sun, 0 minutes";
    }
    void day()
    {
        QFETCH(QString, label);
        QFETCH(double, hours);
        QFETCH(bool, isToday);
        QFETCH(QString, spoken);
        QCOMPARE(SpokenText::day(label, hours, isToday), spoken);
    }

    void entryRow_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("client");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("earnings");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("running with everything")
            << "Website redesign" << "Acme Studio" << qint64(5400) << "$127.50" << true
            << "Website redesign, Acme Studio, 1 hour 30 minutes, $127.50, running";
        QTest::newRow("stopped") << "Support" << "Globex" << qint64(2400) << "$53.33" << false
                                 << "Support, Globex, 40 minutes, $53.33";
        // An empty earnings text drops its part together with the comma before it.
        QTest::newRow("earnings hidden") << "Support" << "Globex" << qint64(2400) << "" << false
                                         << "Support, Globex, 40 minutes";
        // The empty client is skipped in the same way, while "$0.00" is still spoken because it is
        // not empty.
        QTest::newRow("no client") << "Internal" << "" << qint64(60) << "$0.00" << true
                                   << "Internal, 1 minute, $0.00, running";
    }
    void entryRow()
    {
        QFETCH(QString, project);
        QFETCH(QString, client);
        QFETCH(qint64, seconds);
        QFETCH(QString, earnings);
        QFETCH(bool, running);
        QFETCH(QString, spoken);
        QCOMPARE(SpokenText::entryRow(project, client, seconds, earnings, running), spoken);
    }
};

// This main creates no application object, so slots added here cannot rely on an event loop or on
// anything else that needs one.
QTEST_APPLESS_MAIN(TestSpokenText)
#include "test_spoken_text.moc"
