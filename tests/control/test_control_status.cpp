// The status other programs read: the state, the entry and its project, the clock and the instant
// it counts from, and today's total.

#include "control_status.h"
#include "instant.h"

#include <QJsonDocument>
#include <QTest>

using namespace tallyfern;

// Lets the state be stored as a QTest data column and fetched again; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(TrackingState)

namespace {

// The date and the instant are passed to the code under test as arguments, so the results don't
// depend on the real clock.
const QDate wednesday(2024, 3, 6);
const qint64 now = 1'709'737'200'000;  // 2024-03-06T15:00:00Z

// JSON written with single quotes, for readability here.
QJsonObject json(const char *text)
{
    // Text that doesn't parse gives an empty object, which then fails the comparison; an
    // apostrophe inside a value would break the JSON.
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

const Project website{"p1", "Website redesign", 120.0, "#4f46e5", true, "c1", "Acme"};
// The counterpart of the project above: its empty colour and missing client must both come out as
// null.
const Project internal{"p3", "Internal tools", std::nullopt, "", false, std::nullopt, std::nullopt};

TrackingState week()
{
    TrackingState state;
    state.loading = false;
    state.weekSeconds = {3600, 7200, 1000, 0, 0, 0, 0};  // Wednesday: 1000 s stored
    return state;
}

// A running entry whose clock began secondsAgo before now; a negative value puts the start in the
// future. baseSeconds is the part of the elapsed time that the week figures already contain.
TrackingState running(const Project &project, qint64 secondsAgo, qint64 baseSeconds)
{
    TrackingState state = week();
    state.running = true;
    state.activeEntryId = "e1";
    state.activeProject = project;
    state.startReference = now - secondsAgo * 1000;
    state.baseSeconds = baseSeconds;
    return state;
}

}  // namespace

class TestControlStatus : public QObject {
    Q_OBJECT
private slots:
    void status_data()
    {
        QTest::addColumn<TrackingState>("state");
        QTest::addColumn<QJsonObject>("expected");

        QTest::newRow("idle") << week()
                              << json("{'state':'idle','entry_id':null,'project':null,'client':null,'color':null,"
                                      "'elapsed_seconds':0,'counted_from':null,'today_seconds':1000}");
        // With another week loaded, the figure at Wednesday's place is not today's, so the total
        // is null rather than 1000.
        TrackingState otherWeek = week();
        otherWeek.weekOffset = -1;
        QTest::newRow("another week shown: today unknown")
            << otherWeek << json("{'state':'idle','entry_id':null,'project':null,'client':null,'color':null,"
                                 "'elapsed_seconds':0,'counted_from':null,'today_seconds':null}");
        // The elapsed time is the stored 600 s, and today's total stays at 1000 because nothing is
        // counting.
        TrackingState paused = week();
        paused.pausedEntry = PausedEntry{"e7", website, 600};
        QTest::newRow("paused") << paused
                                << json("{'state':'paused','entry_id':'e7','project':'Website redesign','client':'Acme',"
                                        "'color':'#4f46e5','elapsed_seconds':600,'counted_from':null,'today_seconds':1000}");
        QJsonObject fresh = json("{'state':'running','entry_id':'e1','project':'Internal tools','client':null,"
                                 "'color':null,'elapsed_seconds':90,'today_seconds':1090}");
        // The instant is derived from now with the same formatter, so the row checks which moment
        // is reported, not how it is written.
        fresh.insert("counted_from", formatInstant(now - 90'000));
        QTest::newRow("running, started here") << running(internal, 90, 0) << fresh;
        // Resumed with 600 s stored: the week figures already hold those.
        TrackingState resumed = running(website, 700, 600);
        // The paused entry is still set, but the running state takes precedence. Today is 1000 +
        // (700 - 600) = 1100; adding all 700 would count the stored 600 s twice.
        resumed.pausedEntry = PausedEntry{"e1", website, 600};
        QJsonObject counting = json("{'state':'running','entry_id':'e1','project':'Website redesign','client':'Acme',"
                                    "'color':'#4f46e5','elapsed_seconds':700,'today_seconds':1100}");
        counting.insert("counted_from", formatInstant(now - 700'000));
        QTest::newRow("running, resumed") << resumed << counting;
        // A start 5 s ahead gives 0 elapsed, not -5, and leaves today at 1000, while the instant
        // is still reported as it is.
        QJsonObject ahead = json("{'state':'running','entry_id':'e1','project':'Internal tools','client':null,"
                                 "'color':null,'elapsed_seconds':0,'today_seconds':1000}");
        ahead.insert("counted_from", formatInstant(now + 5000));
        QTest::newRow("clock ahead of now") << running(internal, -5, 0) << ahead;
    }

    void status()
    {
        QFETCH(TrackingState, state);
        QFETCH(QJsonObject, expected);
        // Whole objects are compared, so an additional or missing key fails as well as a wrong
        // value.
        QCOMPARE(controlStatus(state, now, wednesday), expected);
    }

    void atRestIgnoresOnlyTheTicking()
    {
        const TrackingState state = running(website, 90, 0);
        // 61 s later the clock would read 151 instead of 90, yet both results must be equal.
        QCOMPARE(controlStatusAtRest(state, now, wednesday), controlStatusAtRest(state, now + 61'000, wednesday));
        QCOMPARE(controlStatusAtRest(state, now, wednesday).value("elapsed_seconds").toInteger(), 0);

        TrackingState paused = week();
        paused.pausedEntry = PausedEntry{"e1", website, 90};
        const QJsonObject before = controlStatusAtRest(paused, now, wednesday);
        // A paused duration doesn't tick, so going from 90 to 95 is a real change and has to show.
        paused.pausedEntry->duration = 95;
        QVERIFY(controlStatusAtRest(paused, now, wednesday) != before);
    }
};

QTEST_APPLESS_MAIN(TestControlStatus)
#include "test_control_status.moc"
