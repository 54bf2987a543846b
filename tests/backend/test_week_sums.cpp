/*
 * Feeds hand-written JSON rows to the two functions that sum a week of time entries, one giving
 * seconds per weekday and the other giving dollars, and compares the results with figures worked
 * out by hand. A table slot supplies the cases, and the slot named like it without "_data" runs
 * once per row, so a new case needs just a new row. The weekday tables count from Monday at index
 * 0 to Sunday at index 6. The last pair of slots puts waiting writes on top of stored rows and
 * checks both sums against the same effects.
 */
#include "week_sums.h"

#include <QJsonDocument>
#include <QTest>

using namespace tallyfern;

using WeekSeconds = std::array<qint64, 7>;
// Lets the array travel through a test table column and QFETCH. The alias is needed here because
// the comma in std::array<qint64, 7> would split the macro's argument in two.
Q_DECLARE_METATYPE(WeekSeconds)
using Durations = QHash<QString, qint64>;

namespace {

// Text that doesn't parse as a JSON array gives an empty array and no error, so a typo in a row's
// JSON shows up as a sum of zero.
QJsonArray rows(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

}  // namespace

class TestWeekSums : public QObject {
    Q_OBJECT

private slots:
    // An entry counts whole on the local weekday on which it starts; nothing is split at midnight.
    void weekSeconds_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<WeekSeconds>("seconds");

        // Monday 2024-05-06 22:00 local to Tuesday 01:30, in each zone: wholly on Monday.
        QTest::newRow("Berlin, across midnight counts on its start day")
            << QByteArray("Europe/Berlin")
            << QByteArray(R"([{"start_time":"2024-05-06T20:00:00+00:00","duration_seconds":12600}])")
            << WeekSeconds{12600, 0, 0, 0, 0, 0, 0};
        // 13:00 UTC is 22:00 on Monday in Tokyo, and 12600 s is 3.5 hours, so the entry ends at
        // 01:30 on Tuesday and Tuesday still stays 0.
        QTest::newRow("Tokyo, across midnight counts on its start day")
            << QByteArray("Asia/Tokyo")
            << QByteArray(R"([{"start_time":"2024-05-06T13:00:00+00:00","duration_seconds":12600}])")
            << WeekSeconds{12600, 0, 0, 0, 0, 0, 0};

        // One instant, early Sunday in Berlin, still Saturday evening in New York.
        const QByteArray sunday(R"([{"start_time":"2024-03-31T00:30:00.000Z","duration_seconds":3600}])");
        // 00:30 UTC is 01:30 in Berlin, half an hour before the clocks go forward, hence index 6.
        QTest::newRow("Berlin, Sunday of the spring change")
            << QByteArray("Europe/Berlin") << sunday << WeekSeconds{0, 0, 0, 0, 0, 0, 3600};
        // New York is four hours behind UTC by then, so the instant is 20:30 on Saturday, index 5.
        QTest::newRow("New York, same instant is Saturday")
            << QByteArray("America/New_York") << sunday << WeekSeconds{0, 0, 0, 0, 0, 3600, 0};
        // The clocks have gone back by this time, so 22:30 UTC is 23:30 on Sunday. With the summer
        // offset it would be 00:30 on Monday and land in index 0.
        QTest::newRow("Berlin, last hour of the 25-hour Sunday")
            << QByteArray("Europe/Berlin")
            << QByteArray(R"([{"start_time":"2024-10-27T22:30:00Z","duration_seconds":60}])")
            << WeekSeconds{0, 0, 0, 0, 0, 0, 60};

        // Monday gets 100 + 200 = 300. The last row starts at 23:59:59.999 local time, the final
        // millisecond that still belongs to Sunday.
        QTest::newRow("Berlin, several rows summed per weekday")
            << QByteArray("Europe/Berlin")
            << QByteArray(R"([
                {"start_time":"2024-05-06T07:00:00Z","duration_seconds":100},
                {"start_time":"2024-05-06T09:00:00Z","duration_seconds":200},
                {"start_time":"2024-05-08T09:00:00Z","duration_seconds":5},
                {"start_time":"2024-05-12T21:59:59.999Z","duration_seconds":7}])")
            << WeekSeconds{300, 0, 5, 0, 0, 0, 7};
        // A negative duration is taken as 0 and not subtracted: Tuesday is 30, where adding the
        // -50 would give -20.
        QTest::newRow("Berlin, negative, missing and null durations count 0")
            << QByteArray("Europe/Berlin")
            << QByteArray(R"([
                {"start_time":"2024-05-07T07:00:00Z","duration_seconds":-50},
                {"start_time":"2024-05-07T08:00:00Z"},
                {"start_time":"2024-05-07T09:00:00Z","duration_seconds":null},
                {"start_time":"2024-05-07T10:00:00Z","duration_seconds":30}])")
            << WeekSeconds{0, 30, 0, 0, 0, 0, 0};
        // A start time that can't be parsed, a number and a null are skipped one by one, and the
        // good row after them still counts on Thursday.
        QTest::newRow("Berlin, unreadable rows are left out")
            << QByteArray("Europe/Berlin")
            << QByteArray(R"([{"start_time":"later","duration_seconds":99}, 5, null,
                              {"start_time":"2024-05-09T07:00:00Z","duration_seconds":1}])")
            << WeekSeconds{0, 0, 0, 1, 0, 0, 0};
        QTest::newRow("no rows") << QByteArray("Europe/Berlin") << QByteArray("[]") << WeekSeconds{};
    }
    void weekSeconds()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, rows);
        QFETCH(WeekSeconds, seconds);
        // The qualified names are needed: inside the class weekSeconds means this slot, and the
        // fetched variable rows hides the helper.
        const WeekSeconds actual = tallyfern::weekSeconds(::rows(rows), QTimeZone(zone));
        for (int day = 0; day < 7; ++day)
            QCOMPARE(actual[day], seconds[day]);
    }

    // Dollars are duration / 3600 * rate, added over the rows: 5400 s at 100 an hour is 1.5 * 100
    // = 150.
    void weekEarnings_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<double>("dollars");
        QTest::newRow("rate as number")
            << QByteArray(R"([{"duration_seconds":5400,"projects":{"rate":100}}])") << 150.0;
        QTest::newRow("rate as numeric text")
            << QByteArray(R"([{"duration_seconds":3600,"projects":{"rate":"85.50"}}])") << 85.5;
        QTest::newRow("rate zero adds nothing")
            << QByteArray(R"([{"duration_seconds":3600,"projects":{"rate":0}}])") << 0.0;
        QTest::newRow("rate null adds nothing")
            << QByteArray(R"([{"duration_seconds":3600,"projects":{"rate":null}}])") << 0.0;
        QTest::newRow("rate text that is no number adds nothing")
            << QByteArray(R"([{"duration_seconds":3600,"projects":{"rate":"lots"}}])") << 0.0;
        QTest::newRow("no project adds nothing")
            << QByteArray(R"([{"duration_seconds":3600,"projects":null}])") << 0.0;
        // 1800 s at 60 an hour is 30; the second element's rate of 1000 would give 500.
        QTest::newRow("project as a list uses its first element")
            << QByteArray(R"([{"duration_seconds":1800,"projects":[{"rate":60},{"rate":1000}]}])") << 30.0;
        QTest::newRow("negative duration adds nothing")
            << QByteArray(R"([{"duration_seconds":-3600,"projects":{"rate":50}}])") << 0.0;
        // Three seconds at 100 an hour are 0.0833 dollars, which must not be cut to 0.08 on the
        // way.
        QTest::newRow("unrounded sum")
            << QByteArray(R"([{"duration_seconds":1,"projects":{"rate":100}},
                              {"duration_seconds":2,"projects":{"rate":100}},
                              {"duration_seconds":7200,"projects":{"rate":0}}])")
            << 3.0 * 100.0 / 3600.0;
        QTest::newRow("no rows") << QByteArray("[]") << 0.0;
    }
    void weekEarnings()
    {
        QFETCH(QByteArray, rows);
        QFETCH(double, dollars);
        // QCOMPARE allows doubles a tiny relative difference, but against 0.0 that leaves no room,
        // so those rows must give exactly zero.
        QCOMPARE(tallyfern::weekEarnings(::rows(rows)), dollars);
    }

    // Waiting writes count as delivered: their durations replace the stored ones, deletes drop
    // the row, and a write for an entry outside the week changes nothing.
    void pendingWritesApply_data()
    {
        QTest::addColumn<Durations>("durations");
        QTest::addColumn<QSet<QString>>("deleted");
        QTest::addColumn<WeekSeconds>("seconds");
        QTest::addColumn<double>("dollars");
        // Stored: "mon" 3600 s on Monday and "wed" 1800 s on Wednesday, both at $100 an hour.
        QTest::newRow("nothing waiting") << Durations{} << QSet<QString>{}
            << WeekSeconds{3600, 0, 1800, 0, 0, 0, 0} << 150.0;
        // The waiting duration replaces the stored 3600 and isn't added to it: 5400 + 1800 = 7200
        // s, or 200 dollars.
        QTest::newRow("stop with a longer duration") << Durations{{"mon", 5400}} << QSet<QString>{}
            << WeekSeconds{5400, 0, 1800, 0, 0, 0, 0} << 200.0;
        QTest::newRow("stop with a shorter duration") << Durations{{"wed", 900}} << QSet<QString>{}
            << WeekSeconds{3600, 0, 900, 0, 0, 0, 0} << 125.0;
        // Zero is a real new value here, not a sign that nothing is waiting.
        QTest::newRow("duration edit to zero") << Durations{{"mon", 0}} << QSet<QString>{}
            << WeekSeconds{0, 0, 1800, 0, 0, 0, 0} << 50.0;
        QTest::newRow("delete") << Durations{} << QSet<QString>{"wed"}
            << WeekSeconds{3600, 0, 0, 0, 0, 0, 0} << 100.0;
        // Neither id is among the stored rows, so the 99999 seconds must not turn up on some
        // weekday.
        QTest::newRow("entry outside the week") << Durations{{"elsewhere", 99999}} << QSet<QString>{"gone"}
            << WeekSeconds{3600, 0, 1800, 0, 0, 0, 0} << 150.0;
    }
    void pendingWritesApply()
    {
        QFETCH(Durations, durations);
        QFETCH(QSet<QString>, deleted);
        QFETCH(WeekSeconds, seconds);
        QFETCH(double, dollars);
        const QJsonArray stored = ::rows(R"([
            {"id":"mon","start_time":"2024-05-06T07:00:00Z","duration_seconds":3600,"projects":{"rate":100}},
            {"id":"wed","start_time":"2024-05-08T07:00:00Z","duration_seconds":1800,"projects":{"rate":100}}])");
        // Both sums get the same effects, so hours and money can't disagree about a waiting write.
        const PendingEffects pending{durations, deleted};
        const WeekSeconds actual = tallyfern::weekSeconds(stored, QTimeZone("Europe/Berlin"), pending);
        for (int day = 0; day < 7; ++day)
            QCOMPARE(actual[day], seconds[day]);
        QCOMPARE(tallyfern::weekEarnings(stored, pending), dollars);
    }
};

QTEST_APPLESS_MAIN(TestWeekSums)
#include "test_week_sums.moc"
