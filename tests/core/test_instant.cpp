/*
 * Checks the conversion between milliseconds since 1970 and ISO 8601 text in both directions. The
 * formatting rows are written out, measured and parsed back, so the two functions must agree to
 * the millisecond. The parsing rows give many spellings of one base instant, some with a fraction
 * added, then texts that must be refused. Qt Test runs each test once per row of the function with
 * the same name plus _data.
 */
#include "instant.h"

#include <QTest>

using namespace tallyfern;

class TestInstant : public QObject {
    Q_OBJECT

private slots:
    void formats_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000Z";
        QTest::newRow("example") << qint64(1714978800000) << "2024-05-06T07:00:00.000Z";
        QTest::newRow("milliseconds") << qint64(1714978800007) << "2024-05-06T07:00:00.007Z";
        QTest::newRow("last ms of a year") << qint64(1735689599999) << "2024-12-31T23:59:59.999Z";
    }
    void formats()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatInstant(ms), text);
        // The fraction is written even when it is zero, which keeps the width constant.
        QCOMPARE(formatInstant(ms).size(), 24);
        QCOMPARE(parseInstant(text), std::optional<qint64>(ms));
    }

    void parses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms");  // -1: not an instant
        const qint64 base = 1714978800000;  // 2024-05-06T07:00:00Z
        QTest::newRow("Z") << "2024-05-06T07:00:00Z" << base;
        QTest::newRow("lower-case z") << "2024-05-06t07:00:00z" << base;
        QTest::newRow("zero offset") << "2024-05-06T07:00:00+00:00" << base;
        QTest::newRow("positive offset") << "2024-05-06T09:00:00+02:00" << base;
        // The offset is subtracted: 01:30 minus -05:30 is 07:00 UTC.
        QTest::newRow("negative offset") << "2024-05-06T01:30:00-05:30" << base;
        QTest::newRow("offset without colon") << "2024-05-06T12:30:00+0530" << base;
        QTest::newRow("offset hours only") << "2024-05-06T12:00:00+05" << base;
        QTest::newRow("offset with seconds") << "2024-05-06T07:00:30+00:00:30" << base;
        QTest::newRow("one fraction digit") << "2024-05-06T07:00:00.5Z" << base + 500;
        // Digits past the third are cut off: rounding would give 124 here, and would carry the
        // next row into the following second.
        QTest::newRow("six fraction digits, floored") << "2024-05-06T07:00:00.123999+00:00" << base + 123;
        QTest::newRow("nine fraction digits") << "2024-05-06T07:00:00.999999999Z" << base + 999;
        // The digits are a decimal fraction, not a count of milliseconds: 25 means 250 ms.
        QTest::newRow("comma fraction") << "2024-05-06T07:00:00,25Z" << base + 250;
        QTest::newRow("space separator, short offset") << "2024-05-06 09:00:00.000+02" << base;
        QTest::newRow("no seconds") << "2024-05-06T07:00Z" << base;
        QTest::newRow("no offset counts as UTC") << "2024-05-06T07:00:00" << base;
        // 23:00 plus 8 hours is 07:00 on the next day, so the date has to move with the offset.
        QTest::newRow("offset crossing the date") << "2024-05-05T23:00:00-08:00" << base;
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("words") << "yesterday" << qint64(-1);
        QTest::newRow("date only") << "2024-05-06" << qint64(-1);
        // February 2024 has 29 days; the text is refused, not rolled over into March.
        QTest::newRow("no such day") << "2024-02-30T00:00:00Z" << qint64(-1);
        QTest::newRow("hour 25") << "2024-05-06T25:00:00Z" << qint64(-1);
        QTest::newRow("minute 60") << "2024-05-06T07:60:00Z" << qint64(-1);
        QTest::newRow("offset 24 hours") << "2024-05-06T07:00:00+24:00" << qint64(-1);
        QTest::newRow("trailing text") << "2024-05-06T07:00:00Zjunk" << qint64(-1);
        QTest::newRow("dot without digits") << "2024-05-06T07:00:00.Z" << qint64(-1);
        // These are decimal digits to Unicode, so a digit test that isn't limited to ASCII would
        // let them through.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("٢٠٢٤-05-06T07:00:00Z") << qint64(-1);
    }
    void parses()
    {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        // Any negative value stands for a refusal, so a row can't expect an instant before 1970.
        const std::optional<qint64> expected = ms < 0 ? std::nullopt : std::optional<qint64>(ms);
        QCOMPARE(parseInstant(text), expected);
    }
};

QTEST_APPLESS_MAIN(TestInstant)
#include "test_instant.moc"
