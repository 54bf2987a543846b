/*
 * Checks how JSON rows of the data API become TimeEntry, Project and Client values, and how the
 * numbers in them are read. The tables hold each row as raw JSON next to the expected value; row()
 * parses the text and the mapper under test converts it. Members that are null, missing or of the
 * wrong type are expected to leave a field at its default and not to fail the row. The number
 * tables fix the limits behind this: an unusable number reads as none, an unusable count of
 * seconds as 0.
 */
#include "row_mapping.h"

#include <QJsonDocument>
#include <QTest>

using namespace tallyfern;

// Needed for the entry and project columns, which hold whole expected structs.
Q_DECLARE_METATYPE(TimeEntry)
Q_DECLARE_METATYPE(Project)

namespace {

// Text that does not parse gives an empty object and no failure, so a typo in a table's JSON shows
// up as fields at their defaults.
QJsonObject row(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

}  // namespace

class TestRowMapping : public QObject {
    Q_OBJECT

private slots:
    void timeEntry_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<TimeEntry>("entry");

        TimeEntry full;
        full.id = "e1";
        full.project_id = "p1";
        full.description = "Design";
        // Times stay text and are expected back character for character, with the microseconds and
        // the offset intact.
        full.start_time = "2024-05-06T07:00:00.123456+00:00";
        full.end_time = "2024-05-06T08:00:00+00:00";
        full.duration_seconds = 3600;
        full.is_billable = true;
        full.project_name = "Site";
        full.client_name = "Acme";
        full.rate = 85.5;
        full.color = "teal";
        // The user_id member has no counterpart among the expected fields and must simply be
        // passed over.
        QTest::newRow("full row") << QByteArray(R"({"id":"e1","project_id":"p1","description":"Design",
            "start_time":"2024-05-06T07:00:00.123456+00:00","end_time":"2024-05-06T08:00:00+00:00",
            "duration_seconds":3600,"billable":true,"user_id":"u1",
            "projects":{"name":"Site","rate":85.5,"color":"teal","clients":{"name":"Acme"}}})")
                                  << full;

        // The expected value is the same as above: an embedded project or client may arrive as a
        // list of one, and the rate "85.50" as text must give 85.5.
        TimeEntry listed = full;
        QTest::newRow("project as a list, rate as text") << QByteArray(R"({"id":"e1","project_id":"p1",
            "description":"Design","start_time":"2024-05-06T07:00:00.123456+00:00",
            "end_time":"2024-05-06T08:00:00+00:00","duration_seconds":3600,"billable":true,
            "projects":[{"name":"Site","rate":"85.50","color":"teal","clients":[{"name":"Acme"}]}]})")
                                                         << listed;

        // Only two fields are set, so the comparison relies on TimeEntry's own defaults for a
        // running entry without a project. The numeric id 42 must come out as the text "42".
        TimeEntry bare;
        bare.id = "42";
        bare.start_time = "2024-05-06T07:00:00Z";
        QTest::newRow("running, no project, numeric id, missing duration")
            << QByteArray(R"({"id":42,"project_id":null,"description":null,
                "start_time":"2024-05-06T07:00:00Z","end_time":null,"billable":false,"projects":null})")
            << bare;

        // The expected rate is left at its default: a rate of 0 counts as no rate. The null
        // duration_seconds likewise leaves the default.
        TimeEntry noClient = bare;
        noClient.project_id = "7";
        noClient.project_name = "Internal";
        noClient.color = "sage";
        QTest::newRow("project without client, rate zero")
            << QByteArray(R"({"id":42,"project_id":7,"start_time":"2024-05-06T07:00:00Z",
                "duration_seconds":null,"projects":{"name":"Internal","rate":0,"color":"sage","clients":null}})")
            << noClient;

        // Unreadable rate text costs only the rate; the name and color of the same project are
        // still taken. The clients member is missing here, with the same result as null.
        TimeEntry badRate = noClient;
        QTest::newRow("rate text that is no number")
            << QByteArray(R"({"id":42,"project_id":7,"start_time":"2024-05-06T07:00:00Z",
                "projects":{"name":"Internal","rate":"n/a","color":"sage"}})")
            << badRate;

        // A number is accepted for an id but not for a time, so end_time 5 counts as missing while
        // id 42 is kept. The text "yes" is not true, and a project given as plain text yields no
        // project fields.
        TimeEntry odd = bare;
        odd.duration_seconds = 0;
        QTest::newRow("members of the wrong type count as missing")
            << QByteArray(R"({"id":42,"project_id":[1],"description":{"a":1},
                "start_time":"2024-05-06T07:00:00Z","end_time":5,"duration_seconds":"lots",
                "billable":"yes","projects":"Site"})")
            << odd;
    }
    void timeEntry()
    {
        QFETCH(QByteArray, row);
        QFETCH(TimeEntry, entry);
        // The leading :: picks the helper function, because QFETCH has declared a local variable
        // named row that hides it.
        const TimeEntry mapped = mapTimeEntry(::row(row));
        QCOMPARE(mapped.id, entry.id);
        QCOMPARE(mapped.project_id, entry.project_id);
        QCOMPARE(mapped.description, entry.description);
        QCOMPARE(mapped.start_time, entry.start_time);
        QCOMPARE(mapped.end_time, entry.end_time);
        QCOMPARE(mapped.duration_seconds, entry.duration_seconds);
        QCOMPARE(mapped.is_billable, entry.is_billable);
        QCOMPARE(mapped.project_name, entry.project_name);
        QCOMPARE(mapped.client_name, entry.client_name);
        QCOMPARE(mapped.rate, entry.rate);
        QCOMPARE(mapped.color, entry.color);
        // The comparisons above name the field that differs; this one also covers the struct's own
        // equality operator.
        QVERIFY(mapped == entry);
    }

    void project_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<Project>("project");
        QTest::newRow("with client")
            << QByteArray(R"({"id":"p1","name":"Site","rate":120,"color":"coral","billable":true,
                "client_id":"c1","clients":{"id":"c1","name":"Acme"}})")
            << Project{"p1", "Site", 120.0, "coral", true, QString("c1"), QString("Acme")};
        // A null client_id and a null clients member both give an empty optional, not an empty
        // string. The rate 0 becomes nullopt too.
        QTest::newRow("without client, rate zero")
            << QByteArray(R"({"id":"p2","name":"Internal","rate":0,"color":"sage","billable":false,
                "client_id":null,"clients":null})")
            << Project{"p2", "Internal", std::nullopt, "sage", false, std::nullopt, std::nullopt};
        // Blanks around the number are ignored, the id 3 becomes text, and the client members may
        // be absent altogether.
        QTest::newRow("rate as text, rate null")
            << QByteArray(R"({"id":3,"name":"Text","rate":" 42.25 ","color":"slate","billable":true})")
            << Project{"3", "Text", 42.25, "slate", true, std::nullopt, std::nullopt};
        QTest::newRow("rate null")
            << QByteArray(R"({"id":"p4","name":"Free","rate":null,"color":"slate","billable":true})")
            << Project{"p4", "Free", std::nullopt, "slate", true, std::nullopt, std::nullopt};
        // 1e308 is still a finite double, so only an upper limit can reject it. The project itself
        // is kept, without a rate.
        QTest::newRow("absurd rate read as none")
            << QByteArray(R"({"id":"p5","name":"Huge","rate":"1e308","color":"slate","billable":true})")
            << Project{"p5", "Huge", std::nullopt, "slate", true, std::nullopt, std::nullopt};
    }
    // Fields are compared one by one, so a field added to Project needs its own line here to be
    // covered.
    void project()
    {
        QFETCH(QByteArray, row);
        QFETCH(Project, project);
        const Project mapped = mapProject(::row(row));
        QCOMPARE(mapped.id, project.id);
        QCOMPARE(mapped.name, project.name);
        QCOMPARE(mapped.rate, project.rate);
        QCOMPARE(mapped.color, project.color);
        QCOMPARE(mapped.is_billable, project.is_billable);
        QCOMPARE(mapped.client_id, project.client_id);
        QCOMPARE(mapped.client_name, project.client_name);
    }

    void client()
    {
        const Client mapped = mapClient(row(R"({"id":"c1","name":"Acme"})"));
        QCOMPARE(mapped.id, QString("c1"));
        QCOMPARE(mapped.name, QString("Acme"));
    }

    void numbers_data()
    {
        QTest::addColumn<QByteArray>("value");  // the member "v" of an object
        // A double column cannot hold an empty optional, so NaN marks the rows where no number is
        // expected.
        QTest::addColumn<double>("number");     // NaN: none
        QTest::newRow("integer") << QByteArray("85") << 85.0;
        QTest::newRow("fraction") << QByteArray("85.25") << 85.25;
        QTest::newRow("text") << QByteArray(R"("85.25")") << 85.25;
        QTest::newRow("text with blanks") << QByteArray(R"(" 7 ")") << 7.0;
        QTest::newRow("empty text") << QByteArray(R"("")") << qQNaN();
        QTest::newRow("words") << QByteArray(R"("eighty")") << qQNaN();
        // Qt's text conversion accepts "inf" as a number, so the reader needs a check of its own
        // for finite values.
        QTest::newRow("text infinity") << QByteArray(R"("inf")") << qQNaN();
        QTest::newRow("null") << QByteArray("null") << qQNaN();
        // A boolean is not taken as 1 or 0.
        QTest::newRow("boolean") << QByteArray("true") << qQNaN();
        // The limit of a billion is inclusive on both sides; the row with 1000000000.5 shows that
        // half a unit more is already too much.
        QTest::newRow("a billion") << QByteArray("1e9") << 1e9;
        QTest::newRow("minus a billion") << QByteArray("-1000000000") << -1e9;
        QTest::newRow("above a billion") << QByteArray("1000000000.5") << qQNaN();
        QTest::newRow("1e308") << QByteArray("1e308") << qQNaN();
        // Text passes through the same limit as a plain number, so quoting an absurd value does
        // not let it in.
        QTest::newRow("text 1e308") << QByteArray(R"("1e308")") << qQNaN();
        QTest::newRow("text -1e300") << QByteArray(R"("-1e300")") << qQNaN();
    }
    void numbers()
    {
        QFETCH(QByteArray, value);
        QFETCH(double, number);
        // The value is pasted in without added quotes, so each table row decides the JSON type
        // that numberFrom() sees.
        const std::optional<double> read = numberFrom(row("{\"v\":" + value + "}").value(u"v"));
        // NaN must become nullopt before the comparison: an optional holding NaN is not equal to
        // anything, not even to itself.
        if (qIsNaN(number))
            QCOMPARE(read, std::nullopt);
        else
            QCOMPARE(read, std::optional<double>(number));
    }

    void seconds_data()
    {
        QTest::addColumn<QByteArray>("value");  // the member "v" of an object
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("whole") << QByteArray("3600") << qint64(3600);
        // Text is accepted here as well, and the fraction is cut downwards: 86400.9 gives 86400.
        QTest::newRow("fraction, floored") << QByteArray(R"("86400.9")") << qint64(86400);
        // Ten years of 365.25 days are 315,576,000 seconds, the largest value still accepted. One
        // second more gives 0 and is not lowered to the limit.
        QTest::newRow("ten years") << QByteArray("315576000") << qint64(315576000);
        QTest::newRow("over ten years") << QByteArray("315576001") << qint64(0);
        // Such a value does not fit a qint64, so it has to be rejected before the conversion.
        QTest::newRow("1e300") << QByteArray("1e300") << qint64(0);
        QTest::newRow("text 1e308") << QByteArray(R"("1e308")") << qint64(0);
        // There is no separate result for a missing value: null reads as 0, the same as a real
        // count of zero.
        QTest::newRow("missing") << QByteArray("null") << qint64(0);
    }
    void seconds()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, seconds);
        QCOMPARE(secondsFrom(row("{\"v\":" + value + "}").value(u"v")), seconds);
    }
};

QTEST_APPLESS_MAIN(TestRowMapping)
#include "test_row_mapping.moc"
