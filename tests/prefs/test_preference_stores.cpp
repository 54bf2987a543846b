// The three preference stores against a real local store in a temporary folder.

#include "idle_store.h"
#include "local_store.h"
#include "preference_record.h"
#include "preferences_store.h"
#include "test_clock.h"
#include "theme_store.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tallyfern;

namespace {

// Checks how the theme, preferences and idle stores read their records at construction, write them
// on change and fall back to defaults. init() picks a new folder for each test function and data
// row, and store() opens a LocalStore on it, so a restart is played by building a second store
// over the same folder. Tests plant a record first when they need one, act on the store, and
// compare the text on disk through stored(). A fixed clock makes idle start times exact. The last
// test calls the record encoder directly, without a store.
constexpr qint64 fixedNowMs = 1750000000000;

// Shared by the idle stores of all tests. Since its time is fixed, the start of an idle period can
// be compared exactly instead of within a tolerance.
const test::TestClock fixedTime(fixedNowMs);

// Hidden files are listed too, so a leftover temporary file would show up. A folder that does not
// exist gives an empty list.
QStringList storedKeys(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

}  // namespace

// The stores are built inside the tests, not held as members, because a record has to be in place
// before the store that reads it is constructed.
class TestPreferenceStores : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object and removes all the folders made in it at the end.
    QTemporaryDir m_dir;
    QString m_folder;

    // Opens the folder anew on each call, so nothing held in memory by one store can reach
    // another; they share only the files.
    LocalStore store() { return LocalStore(m_folder); }
    // Reads through a separate LocalStore, so it sees what was written to disk and not a
    // preference store's own state. Gives nullopt when the key has no record.
    std::optional<QString> stored(const QString &key) { return store().get(key); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // A random name gives each test function and data row a folder of its own, without records
        // from earlier ones. It is only named here; opening a LocalStore on it creates it.
        m_folder = m_dir.filePath(QString::number(QRandomGenerator::global()->generate()));
    }

    void firstStartKeepsDefaultsAndWritesNothing()
    {
        ThemeStore theme(store());
        PreferencesStore preferences(store());
        IdleStore idle(store(), fixedTime.clock());
        QCOMPARE(theme.mode(), "light");
        QCOMPARE(theme.theme(), ThemeTokens::light());
        QCOMPARE(preferences.soundEnabled(), true);
        QCOMPARE(preferences.showEarnings(), true);
        QCOMPARE(preferences.launchAtLogin(), false);
        QCOMPARE(idle.thresholdMinutes(), 10);
        QCOMPARE(idle.idleDetected(), false);
        QCOMPARE(idle.idleDurationSeconds(), 0);
        // The absent start time is checked in both forms: an empty optional and a null variant.
        QCOMPARE(idle.idleStartedAt(), std::nullopt);
        QVERIFY(idle.idleStartedAtValue().isNull());
        // Defaults are not saved: building the three stores must leave no file behind.
        QCOMPARE(storedKeys(m_folder), QStringList());
    }

    void toggleWritesTheExactRecordAndSurvivesRestart()
    {
        {
            // The inner block destroys this store before the record is read, so the checks below
            // rest on the file alone.
            ThemeStore theme(store());
            QSignalSpy modeChanged(&theme, &ThemeStore::modeChanged);
            QSignalSpy themeChanged(&theme, &ThemeStore::themeChanged);
            theme.toggle();
            QCOMPARE(theme.mode(), "dark");
            QCOMPARE(theme.theme(), ThemeTokens::dark());
            QCOMPARE(modeChanged.size(), 1);
            QCOMPARE(themeChanged.size(), 1);
        }
        // Compared as exact text, so a change in member order, spacing or version fails here.
        QCOMPARE(stored(ThemeStore::key), std::optional<QString>(R"({"state":{"mode":"dark"},"version":0})"));
        QCOMPARE(storedKeys(m_folder), QStringList{ThemeStore::key});

        ThemeStore restarted(store());
        QCOMPARE(restarted.mode(), "dark");
        QCOMPARE(restarted.theme(), ThemeTokens::dark());
        // Toggling from a loaded mode must work as well, and must replace the record rather than
        // add one.
        restarted.toggle();
        QCOMPARE(restarted.mode(), "light");
        QCOMPARE(stored(ThemeStore::key), std::optional<QString>(R"({"state":{"mode":"light"},"version":0})"));
    }

    // A mode without a token table is shown as light; the record stays until the next change.
    void unknownStoredModeIsLight_data()
    {
        QTest::addColumn<QString>("record");
        QTest::newRow("other name") << R"({"state":{"mode":"sepia"},"version":0})";
        // Mode names are case-sensitive: "Dark" is as unknown as "sepia".
        QTest::newRow("capitalised") << R"({"state":{"mode":"Dark"},"version":0})";
        QTest::newRow("not a string") << R"({"state":{"mode":1},"version":0})";
        QTest::newRow("null") << R"({"state":{"mode":null},"version":0})";
    }

    void unknownStoredModeIsLight()
    {
        QFETCH(QString, record);
        // The record must be on disk before the store is built, as it is read at construction.
        QVERIFY(store().set(ThemeStore::key, record));
        ThemeStore theme(store());
        QCOMPARE(theme.mode(), "light");
        QCOMPARE(theme.theme(), ThemeTokens::light());
        // Falling back to light must not rewrite the file.
        QCOMPARE(stored(ThemeStore::key), std::optional<QString>(record));
        // The toggle starts from the light mode shown, not from the stored name, so it gives dark
        // and replaces the unknown record.
        theme.toggle();
        QCOMPARE(theme.mode(), "dark");
        QCOMPARE(stored(ThemeStore::key), std::optional<QString>(R"({"state":{"mode":"dark"},"version":0})"));
    }

    void setModeWithUnknownNameIsLight()
    {
        ThemeStore theme(store());
        // Starts from dark so that the fallback to light is a real change. The spy comes after
        // this call and counts only the second one.
        theme.setMode("dark");
        QSignalSpy modeChanged(&theme, &ThemeStore::modeChanged);
        theme.setMode("blue");
        QCOMPARE(theme.mode(), "light");
        QCOMPARE(theme.theme(), ThemeTokens::light());
        QCOMPARE(modeChanged.size(), 1);
        // The mode in effect is saved, not the unknown name that was passed in.
        QCOMPARE(stored(ThemeStore::key), std::optional<QString>(R"({"state":{"mode":"light"},"version":0})"));
    }

    void partialPreferencesRecord()
    {
        // The members left out of the record keep their defaults, while the one present applies.
        QVERIFY(store().set(PreferencesStore::key, R"({"state":{"soundEnabled":false},"version":0})"));
        PreferencesStore preferences(store());
        QCOMPARE(preferences.soundEnabled(), false);
        QCOMPARE(preferences.showEarnings(), true);
        QCOMPARE(preferences.launchAtLogin(), false);
    }

    void preferencesRecordHoldsAllThreeInOrder()
    {
        PreferencesStore preferences(store());
        QSignalSpy sound(&preferences, &PreferencesStore::soundEnabledChanged);
        QSignalSpy earnings(&preferences, &PreferencesStore::showEarningsChanged);
        QSignalSpy login(&preferences, &PreferencesStore::launchAtLoginChanged);

        // One change writes all three members, the untouched ones with their current values.
        preferences.setShowEarnings(false);
        QCOMPARE(stored(PreferencesStore::key),
                 std::optional<QString>(
                     R"({"state":{"soundEnabled":true,"showEarnings":false,"launchAtLogin":false},"version":0})"));
        preferences.setLaunchAtLogin(true);
        preferences.setSoundEnabled(false);
        // Launch at login was set before sound, yet the record keeps its fixed order: sound,
        // earnings, login.
        QCOMPARE(stored(PreferencesStore::key),
                 std::optional<QString>(
                     R"({"state":{"soundEnabled":false,"showEarnings":false,"launchAtLogin":true},"version":0})"));
        // One notification per member that changed, none for the others.
        QCOMPARE(sound.size(), 1);
        QCOMPARE(earnings.size(), 1);
        QCOMPARE(login.size(), 1);

        // Two of the three values differ from the order of their defaults, so a mix-up between
        // members would show here.
        PreferencesStore restarted(store());
        QCOMPARE(restarted.soundEnabled(), false);
        QCOMPARE(restarted.showEarnings(), false);
        QCOMPARE(restarted.launchAtLogin(), true);
    }

    void settingTheSameValueChangesNothing()
    {
        PreferencesStore preferences(store());
        QSignalSpy sound(&preferences, &PreferencesStore::soundEnabledChanged);
        // True is already the default, so there is no signal. No file is written either, although
        // none exists yet.
        preferences.setSoundEnabled(true);
        QCOMPARE(sound.size(), 0);
        QCOMPARE(storedKeys(m_folder), QStringList());
    }

    void thresholdSurvivesRestartWithIdleFlagsCleared()
    {
        {
            IdleStore idle(store(), fixedTime.clock());
            QSignalSpy threshold(&idle, &IdleStore::thresholdMinutesChanged);
            idle.setThreshold(45);
            // The idle state is set on purpose before the restart, to show that it is not carried
            // over.
            idle.markIdle(600);
            QCOMPARE(threshold.size(), 1);
            QVERIFY(idle.idleDetected());
        }
        // Only the threshold is saved; the idle flag, duration and start time live in memory.
        QCOMPARE(stored(IdleStore::key), std::optional<QString>(R"({"state":{"thresholdMinutes":45},"version":0})"));
        IdleStore restarted(store(), fixedTime.clock());
        QCOMPARE(restarted.thresholdMinutes(), 45);
        QCOMPARE(restarted.idleDetected(), false);
        QCOMPARE(restarted.idleDurationSeconds(), 0);
        QCOMPARE(restarted.idleStartedAt(), std::nullopt);
    }

    void markIdleAndClearIdleRewriteTheRecord()
    {
        // A hand-written record with spaces: read, then rewritten in the compact form.
        QVERIFY(store().set(IdleStore::key, R"({ "state": { "thresholdMinutes": 30 }, "version": 0 })"));
        IdleStore idle(store(), fixedTime.clock());
        QCOMPARE(idle.thresholdMinutes(), 30);
        QSignalSpy detected(&idle, &IdleStore::idleDetectedChanged);
        QSignalSpy duration(&idle, &IdleStore::idleDurationSecondsChanged);
        QSignalSpy startedAt(&idle, &IdleStore::idleStartedAtChanged);

        idle.markIdle(125);
        QCOMPARE(idle.idleDetected(), true);
        QCOMPARE(idle.idleDurationSeconds(), 125);
        // The start is the clock's time less the duration in milliseconds: 125 seconds are 125000
        // ms, so 1750000000000 becomes 1749999875000.
        QCOMPARE(idle.idleStartedAt(), std::optional<qint64>(fixedNowMs - 125000));
        QCOMPARE(idle.idleStartedAtValue().toLongLong(), fixedNowMs - 125000);
        // The threshold is unchanged, but the spaces are gone, which shows that markIdle() wrote
        // the record again.
        QCOMPARE(stored(IdleStore::key), std::optional<QString>(R"({"state":{"thresholdMinutes":30},"version":0})"));
        QCOMPARE(detected.size(), 1);
        QCOMPARE(duration.size(), 1);
        QCOMPARE(startedAt.size(), 1);

        // The record would read the same before and after clearIdle(), so it is spoiled first;
        // finding the right text again proves that the call wrote it. It also shows that the
        // threshold comes from memory and is not read back.
        QVERIFY(store().set(IdleStore::key, "overwritten"));
        idle.clearIdle();
        QCOMPARE(idle.idleDetected(), false);
        QCOMPARE(idle.idleDurationSeconds(), 0);
        QCOMPARE(idle.idleStartedAt(), std::nullopt);
        QVERIFY(idle.idleStartedAtValue().isNull());
        QCOMPARE(stored(IdleStore::key), std::optional<QString>(R"({"state":{"thresholdMinutes":30},"version":0})"));
        // Two notifications in all: one when idle was marked, one when it was cleared.
        QCOMPARE(detected.size(), 2);
    }

    // The version rule: a number other than 0 discards the record; anything else counts as 0.
    void versionRule_data()
    {
        QTest::addColumn<QString>("record");
        // Whether the stored soundEnabled of false should take effect.
        QTest::addColumn<bool>("applied");
        QTest::newRow("version 0") << R"({"state":{"soundEnabled":false},"version":0})" << true;
        QTest::newRow("version 1") << R"({"state":{"soundEnabled":false},"version":1})" << false;
        QTest::newRow("version -1") << R"({"state":{"soundEnabled":false},"version":-1})" << false;
        // The number is compared as it is, not cut to a whole one; cutting 0.5 to 0 would accept
        // the record.
        QTest::newRow("version 0.5") << R"({"state":{"soundEnabled":false},"version":0.5})" << false;
        QTest::newRow("version missing") << R"({"state":{"soundEnabled":false}})" << true;
        // A text is not a number, so "1" counts as version 0 and the record applies, unlike the
        // number 1.
        QTest::newRow("version text") << R"({"state":{"soundEnabled":false},"version":"1"})" << true;
        QTest::newRow("version null") << R"({"state":{"soundEnabled":false},"version":null})" << true;
        // The members may come in either order.
        QTest::newRow("version first") << R"({"version":0,"state":{"soundEnabled":false}})" << true;
    }

    void versionRule()
    {
        QFETCH(QString, record);
        QFETCH(bool, applied);
        QVERIFY(store().set(PreferencesStore::key, record));
        PreferencesStore preferences(store());
        // The records say false and the default is true, so an applied record gives false and a
        // discarded one true.
        QCOMPARE(preferences.soundEnabled(), !applied);
        QCOMPARE(preferences.showEarnings(), true);
        QCOMPARE(stored(PreferencesStore::key), std::optional<QString>(record));  // loading writes nothing

        // The next change overwrites a foreign record with version 0.
        preferences.setShowEarnings(false);
        // The rewritten record takes its values from memory. After version 1 was discarded,
        // soundEnabled is written as the default true and the stored false is lost; after an
        // accepted record it stays false.
        QCOMPARE(stored(PreferencesStore::key),
                 std::optional<QString>(QStringLiteral(R"({"state":{"soundEnabled":%1,"showEarnings":false,)"
                                                       R"("launchAtLogin":false},"version":0})")
                                            .arg(applied ? "false" : "true")));
    }

    void valuesThatAreNotRecordsLeaveDefaults_data()
    {
        QTest::addColumn<QString>("value");
        // Cut off before its closing braces: the readable beginning must not be used.
        QTest::newRow("not JSON") << "{\"state\":{\"mode\":\"dark\"";
        QTest::newRow("plain text") << "dark";
        QTest::newRow("empty") << "";
        QTest::newRow("array") << R"([{"state":{"mode":"dark"}}])";
        QTest::newRow("null") << "null";
        QTest::newRow("number") << "0";
        QTest::newRow("state not an object") << R"({"state":"dark","version":0})";
        // A mode outside "state" is ignored, even though its name and value would be valid inside.
        QTest::newRow("state missing") << R"({"mode":"dark","version":0})";
    }

    void valuesThatAreNotRecordsLeaveDefaults()
    {
        QFETCH(QString, value);
        // The same text goes to all three stores, so each is tried with each kind of bad value.
        QVERIFY(store().set(ThemeStore::key, value));
        QVERIFY(store().set(PreferencesStore::key, value));
        QVERIFY(store().set(IdleStore::key, value));
        ThemeStore theme(store());
        PreferencesStore preferences(store());
        IdleStore idle(store(), fixedTime.clock());
        QCOMPARE(theme.mode(), "light");
        QCOMPARE(preferences.soundEnabled(), true);
        QCOMPARE(preferences.showEarnings(), true);
        QCOMPARE(preferences.launchAtLogin(), false);
        QCOMPARE(idle.thresholdMinutes(), 10);
        // The bad text stays until the next change overwrites it.
        QCOMPARE(stored(ThemeStore::key), std::optional<QString>(value));
    }

    // A member stored with the wrong type keeps its default; the others still apply.
    void wronglyTypedMembersKeepDefaults_data()
    {
        // The records below carry no version, which counts as 0, so only the types of the members
        // decide.
        QTest::addColumn<QString>("preferences");
        QTest::addColumn<QString>("idle");
        QTest::addColumn<int>("threshold");
        // Text is not converted: "false" does not switch the sound off, and "45" does not become a
        // threshold.
        QTest::newRow("text") << R"({"state":{"soundEnabled":"false","launchAtLogin":true}})"
                              << R"({"state":{"thresholdMinutes":"45"}})" << 10;
        // The number 0 is not taken as false, and 12.5 is refused rather than rounded.
        QTest::newRow("numbers") << R"({"state":{"soundEnabled":0,"launchAtLogin":true}})"
                                 << R"({"state":{"thresholdMinutes":12.5}})" << 10;
        QTest::newRow("null") << R"({"state":{"soundEnabled":null,"launchAtLogin":true}})"
                              << R"({"state":{"thresholdMinutes":null}})" << 10;
        // 1e300 is a whole number but does not fit an int, so the default of 10 stays.
        QTest::newRow("too large") << R"({"state":{"soundEnabled":[],"launchAtLogin":true}})"
                                   << R"({"state":{"thresholdMinutes":1e300}})" << 10;
        // 120.0 has no fractional part and is accepted as 120.
        QTest::newRow("whole number") << R"({"state":{"soundEnabled":{},"launchAtLogin":true}})"
                                      << R"({"state":{"thresholdMinutes":120.0}})" << 120;
    }

    void wronglyTypedMembersKeepDefaults()
    {
        QFETCH(QString, preferences);
        QFETCH(QString, idle);
        QFETCH(int, threshold);
        QVERIFY(store().set(PreferencesStore::key, preferences));
        QVERIFY(store().set(IdleStore::key, idle));
        PreferencesStore preferencesStore(store());
        IdleStore idleStore(store(), fixedTime.clock());
        // This is the default and not a stored value: no row holds a valid soundEnabled.
        QCOMPARE(preferencesStore.soundEnabled(), true);
        // Stored as true in each row against a default of false, so one bad member must not
        // discard its neighbours.
        QCOMPARE(preferencesStore.launchAtLogin(), true);
        QCOMPARE(idleStore.thresholdMinutes(), threshold);
    }

    void closedStoreWorksInMemoryAndSavesNothing()
    {
        QTemporaryDir dir;
        // A plain file stands where the store's parent folder would have to be, so the folder
        // cannot be created and the store stays closed.
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const LocalStore closed(dir.filePath("file/store"));
        QVERIFY(!closed.isOpen());

        ThemeStore theme(closed);
        PreferencesStore preferences(closed);
        IdleStore idle(closed, fixedTime.clock());
        // The setters must still change the values in memory when saving fails; the checks below
        // read them back from the same objects.
        theme.toggle();
        preferences.setSoundEnabled(false);
        idle.setThreshold(30);
        idle.markIdle(5);
        QCOMPARE(theme.mode(), "dark");
        QCOMPARE(preferences.soundEnabled(), false);
        QCOMPARE(idle.thresholdMinutes(), 30);
        QVERIFY(idle.idleDetected());
        // Only the blocking file is left, so none of the changes reached the disk by another path.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"file"});
    }

    void recordEncoding_data()
    {
        QTest::addColumn<PreferenceState>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("theme") << PreferenceState{{"mode", "dark"}} << R"({"state":{"mode":"dark"},"version":0})";
        QTest::newRow("idle") << PreferenceState{{"thresholdMinutes", 10}}
                              << R"({"state":{"thresholdMinutes":10},"version":0})";
        // "z" is written before "a": members keep the order they were given in. A QJsonObject
        // would sort them by name.
        QTest::newRow("order kept") << PreferenceState{{"z", true}, {"a", false}}
                                    << R"({"state":{"z":true,"a":false},"version":0})";
        // Quote, backslash and line break must be escaped, or the record could not be read back as
        // JSON.
        QTest::newRow("escaped text") << PreferenceState{{"mode", "a\"b\\c\n"}}
                                      << "{\"state\":{\"mode\":\"a\\\"b\\\\c\\n\"},\"version\":0}";
        // A state without members still gives a complete record.
        QTest::newRow("empty") << PreferenceState{} << R"({"state":{},"version":0})";
    }

    void recordEncoding()
    {
        QFETCH(PreferenceState, state);
        QFETCH(QString, text);
        // Compares text rather than parsed JSON, so order and spacing count too.
        QCOMPARE(encodePreferenceRecord(state), text);
    }
};

// These tests show no window, so an application object without GUI is enough.
QTEST_GUILESS_MAIN(TestPreferenceStores)
#include "test_preference_stores.moc"
