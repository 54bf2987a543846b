// Which typed idle threshold the settings sheet stores.

#include "settings_rules.h"

#include <QtTest>

using namespace tallyfern;

// Runs one table through both thresholdFromText and SettingsRules::threshold, so the two must
// agree on which texts are refused. Whole minutes from 1 to 120 are accepted, which leaves 0 free
// to mean "nothing stored" in the expected column.
class TestSettingsRules : public QObject {
    Q_OBJECT
private slots:
    void threshold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minutes");  // 0: nothing is stored
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("121") << "121" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letters") << "ten" << 0;
        QTest::newRow("15.7 keeps its integer part") << "15.7" << 15;
        QTest::newRow("015 reads as 15") << "015" << 15;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("120") << "120" << 120;
        // The fraction is cut before the range check, so 120.9 passes as 120 and 0.9 fails as 0.
        QTest::newRow("integer part in range") << "120.9" << 120;
        QTest::newRow("integer part below range") << "0.9" << 0;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("exponent") << "1e2" << 100;
        QTest::newRow("blanks around") << " 45 " << 45;
        // The whole text has to be a number; unlike the duration field, no leading digits are
        // salvaged.
        QTest::newRow("number then letters") << "12abc" << 0;
        QTest::newRow("plus sign") << "+5" << 0;
        QTest::newRow("hexadecimal") << "0x10" << 0;
        QTest::newRow("infinity") << "inf" << 0;
        // The value lies beyond the largest double, about 1.8e308.
        QTest::newRow("overflowing exponent") << "1e400" << 0;
        QTest::newRow("comma decimal") << "15,5" << 0;
    }
    void threshold()
    {
        QFETCH(QString, text);
        QFETCH(int, minutes);
        const std::optional<int> read = thresholdFromText(text);
        QCOMPARE(read.value_or(0), minutes);
        // Only the presence of a value is compared here; the number itself is checked above.
        QCOMPARE(SettingsRules::threshold(text).isNull(), minutes == 0);
    }
};

QTEST_GUILESS_MAIN(TestSettingsRules)
#include "test_settings_rules.moc"
