// Formatters and the small rules behind the panel's labels, edits and sizes.

#include "formatting.h"
#include "view_rules.h"

#include <QTest>

using namespace tallyfern;

// Pins the results of the panel's free functions for parsing typed durations, formatting times,
// money and dates, choosing a font size and resolving project colours. Most slots run over a table
// filled by their _data partner. Treatment of seconds differs on purpose of the expected values:
// durationEditText and formatHoursMinutes drop them, while dayTimeLabel rounds to the nearest
// minute. Only the dates slot touches state shared with the others, the default locale.
class TestViewRules : public QObject {
    Q_OBJECT

private slots:
    void durationEdit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        // Minutes are capped at 59 and not carried into the hours: 1:75 becomes 1:59, not 2:15.
        QTest::newRow("minutes above 59") << "1:75" << 1 << 59;
        // Each side of the colon is bounded on its own, so the negative hours become 0 and the 30
        // minutes stay.
        QTest::newRow("negative hours") << "-2:30" << 0 << 30;
        QTest::newRow("negative minutes") << "2:-5" << 2 << 0;
        QTest::newRow("bare number is hours") << "2" << 2 << 0;
        QTest::newRow("minutes only") << ":45" << 0 << 45;
        QTest::newRow("letters") << "abc" << 0 << 0;
        QTest::newRow("seconds ignored") << "1:30:45" << 1 << 30;
        QTest::newRow("surrounding blanks") << "  1:05 \t" << 1 << 5;
        QTest::newRow("blank") << "   " << 0 << 0;
        QTest::newRow("fraction reads its integer") << "1.5" << 1 << 0;
        QTest::newRow("unit suffix") << "2h" << 2 << 0;
        QTest::newRow("plus sign") << "+3:07" << 3 << 7;
        QTest::newRow("blanks after the colon") << "1: 20" << 1 << 20;
        // The digits exceed even a 64-bit integer. The expected cap of 999999999 still fits an
        // int.
        QTest::newRow("huge number stays bounded") << "99999999999999999999:00" << 999999999 << 0;
    }
    void durationEdit()
    {
        QFETCH(QString, text);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        // The extra parentheses keep the preprocessor from splitting the macro argument at the
        // comma inside the braces.
        QCOMPARE(parseDurationEdit(text), (HoursMinutes{hours, minutes}));
    }

    void durationEditText()
    {
        // The slot has the same name as the function and hides it inside the class, so the call
        // must name the namespace. 3900 seconds also show that minutes are padded to two digits.
        QCOMPARE(tallyfern::durationEditText(3900), QStringLiteral("1:05"));
        QCOMPARE(tallyfern::durationEditText(59), QStringLiteral("0:00"));
        QCOMPARE(tallyfern::durationEditText(36000 + 59 * 60), QStringLiteral("10:59"));
    }

    void entryCount()
    {
        QCOMPARE(entryCountText(0), QStringLiteral("0 entries"));
        QCOMPARE(entryCountText(1), QStringLiteral("1 entry"));
        QCOMPARE(entryCountText(2), QStringLiteral("2 entries"));
    }

    void totalsFont_data()
    {
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("money");
        QTest::addColumn<bool>("showEarnings");
        QTest::addColumn<int>("size");
        // The longer of the two texts decides the size. Without "$" and "," the money has 7
        // characters against 6 for the hours, giving 16; counted in full it would have 9, the
        // length that gives 14 in a later row.
        QTest::newRow("money counts without $ and ,") << "7h 30m" << "$1,234.50" << true << 16;
        // Hidden earnings do not count, so the 6 characters of the hours decide alone.
        QTest::newRow("earnings hidden") << "7h 30m" << "$1,234.50" << false << 18;
        QTest::newRow("long hours") << "12h 30m" << "$0.00" << false << 16;
        QTest::newRow("short") << "45m" << "$0.00" << true << 20;
        QTest::newRow("nine and more") << "123h 30m" << "$123,456.00" << true << 14;
        // The non-breaking space is left out of the count like a comma, which again leaves 7
        // characters.
        QTest::newRow("non-breaking grouping space") << "1m" << "$1\u00a0234.50" << true << 16;
    }
    void totalsFont()
    {
        QFETCH(QString, hours);
        QFETCH(QString, money);
        QFETCH(bool, showEarnings);
        QFETCH(int, size);
        QCOMPARE(totalsFontSize(hours, money, showEarnings), size);
    }

    void dayTime_data()
    {
        QTest::addColumn<double>("hours");
        QTest::addColumn<QString>("label");
        // Five sixtieths have no exact binary form, so the result must not depend on the product
        // landing exactly on 425 minutes.
        QTest::newRow("7:05") << (7 + 5 / 60.0) << "7:05";
        QTest::newRow("a few seconds") << (20 / 3600.0) << "0:00";
        // 7190 seconds are 119.83 minutes, rounded to 120. Rounding has to come before the split
        // into hours and minutes, or the label could read 1:60.
        QTest::newRow("1 h 59 min 50 s rounds up") << ((3600 + 59 * 60 + 50) / 3600.0) << "2:00";
        QTest::newRow("nothing") << 0.0 << "0:00";
    }
    void dayTime()
    {
        QFETCH(double, hours);
        QFETCH(QString, label);
        QCOMPARE(dayTimeLabel(hours), label);
    }

    void hoursMinutes_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0m";
        QTest::newRow("59") << qint64(59) << "0m";
        // Zero minutes are kept after an hours part here, unlike in the spoken durations.
        QTest::newRow("3600") << qint64(3600) << "1h 0m";
        QTest::newRow("3900") << qint64(3900) << "1h 5m";
        QTest::newRow("5400") << qint64(5400) << "1h 30m";
        QTest::newRow("36000") << qint64(36000) << "10h 0m";
    }
    void hoursMinutes()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatHoursMinutes(seconds), text);
    }

    void money_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("grouping") << 1234.5 << us << "$1,234.50";
        QTest::newRow("zero") << 0.0 << us << "$0.00";
        QTest::newRow("rounds to cents") << (10.0 / 60 * 85) << us << "$14.17";
        QTest::newRow("millions") << 1234567.891 << us << "$1,234,567.89";
        // The locale changes the separators only; the dollar sign stays in front.
        QTest::newRow("German grouping") << 1234.5 << QLocale(QLocale::German, QLocale::Germany) << "$1.234,50";
    }
    void money()
    {
        QFETCH(double, amount);
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QCOMPARE(formatMoney(amount, locale), text);
    }

    void dates()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));  // must not matter
        QCOMPARE(formatShortDate(QDate(2024, 3, 5)), QStringLiteral("Mar 5"));
        // The range runs from the given date to six days later. The date is taken as the first day
        // whatever its weekday: this one is a Sunday, the next a Monday.
        QCOMPARE(formatWeekRange(QDate(2024, 3, 3)), QStringLiteral("Mar 3 \u2013 Mar 9"));
        QCOMPARE(formatWeekRange(QDate(2024, 12, 30)), QStringLiteral("Dec 30 \u2013 Jan 5"));
        // The default locale belongs to the whole process, so French is replaced before the
        // following slots run.
        QLocale::setDefault(QLocale::c());
    }

    void projectColor_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QColor>("color");
        QTest::newRow("hex kept") << "#ff0000" << QColor(0xff, 0, 0);
        QTest::newRow("palette name") << "bg-warning" << QColor(0xD4, 0x94, 0x0B);
        QTest::newRow("first of the palette") << "bg-sage-600" << QColor(0x67, 0x50, 0x78);
        // Unknown names, empty text and malformed hex all end in this one fallback colour.
        QTest::newRow("unknown name") << "bg-rainbow" << QColor(0x73, 0x5b, 0x85);
        QTest::newRow("none") << "" << QColor(0x73, 0x5b, 0x85);
        QTest::newRow("malformed hex") << "#zzz" << QColor(0x73, 0x5b, 0x85);
    }
    void projectColor()
    {
        QFETCH(QString, stored);
        QFETCH(QColor, color);
        QCOMPARE(resolveProjectColor(stored), color);
    }
};

QTEST_GUILESS_MAIN(TestViewRules)
#include "test_view_rules.moc"
