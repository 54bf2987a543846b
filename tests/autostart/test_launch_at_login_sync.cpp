// The launch-at-login sync against a fake host: its own is_translocated, and autostart operations
// that answer after a turn of the event loop over a real entry file. Checked: the calls made, the
// entry left behind, the warning and failure lines, and quick double switches.

#include "host_bridge.h"
#include "launch_at_login.h"
#include "launch_at_login_sync.h"
#include "preferences_store.h"

#include <QTemporaryDir>
#include <QtTest>
#include <QCoro/QCoroTimer>
#include <memory>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

// Compared as a whole with the logged line, so a change of wording in the sync has to be made here
// too.
const QString warning = QStringLiteral(
    "Skipping Launch-at-login: app is running from AppTranslocation. Move Tallyfern to /Applications, then re-toggle.");

}  // namespace

// Each test sets the preference and the fake host's state, lets the sync run until it settles,
// then compares the recorded calls and the Exec line left in the entry file. The fake operations
// call back into the fixture through called(), which can flip the preference or destroy the sync
// in the middle of a run.
class TestLaunchAtLoginSync : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<HostBridge> m_bridge;
    std::unique_ptr<PreferencesStore> m_preferences;
    // Built on references to the bridge and the preferences, so it is declared after them and goes
    // first on destruction, as in cleanup().
    std::unique_ptr<LaunchAtLoginSync> m_sync;
    QString m_entry;
    QString m_program;  // where the program runs from now
    QString m_translocated;  // "no", "yes", or "fails"
    // Names in the order the calls arrive, noted before an operation does its work, so a failing
    // call is listed as well.
    QStringList m_calls;
    // Calls during which the preference is switched again, in order.
    QStringList m_switchDuring;
    // The call during which the panel's root, and the sync with it, ends.
    QString m_endDuring;

    // Built anew for each use, so a change of m_program takes effect at the next operation, while
    // the entry path stays the same.
    LaunchAtLogin facilityFor(const QString &program) const
    {
        return LaunchAtLogin(LaunchAtLogin::Form::AutostartEntry, m_entry, QStringLiteral("Tallyfern"), program);
    }
    // Creates an empty file, which is enough here: enable needs the path to exist, and nothing in
    // these tests starts the program.
    QString program(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot make a stand-in program");
        return path;
    }
    // The program the entry names, or "" without an entry.
    QString entryProgram() const
    {
        QFile file(m_entry);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Cuts the path out between the quotes: Exec="/a/b" has 11 characters, 6 before the path
        // and 1 after it, so mid(6, 4) gives /a/b. Escapes are not undone, so the paths used here
        // must not need any.
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.startsWith("Exec=\"") && line.endsWith('"'))
                return QString::fromUtf8(line.mid(6, line.size() - 7));
        return QStringLiteral("unreadable");
    }

    void called(const QString &name)
    {
        m_calls << name;
        if (!m_switchDuring.isEmpty() && m_switchDuring.first() == name) {
            // Taken off before the switch, so that a call made from within setLaunchAtLogin is
            // matched against the next name. With two equal names in the list, the first two such
            // calls switch once each.
            m_switchDuring.removeFirst();
            m_preferences->setLaunchAtLogin(!m_preferences->launchAtLogin());
        }
        if (name == m_endDuring)
            m_sync.reset();
    }
    void addOperation(const QString &name, std::function<QString(const LaunchAtLogin &)> operation)
    {
        // A coroutine lambda reads its captures from the closure, not from its own frame, so the
        // closure must still exist when the call resumes after the sleep.
        m_bridge->addBuiltin(name, {}, [this, name, operation](QJsonObject) -> QCoro::Task<QJsonValue> {
            called(name);
            // Suspends between the recorded call and its effect. A switch made in called()
            // therefore comes before the file is touched, and the operation still goes through
            // afterwards.
            co_await QCoro::sleepFor(1ms);
            const QString error = operation(facilityFor(m_program));
            if (!error.isEmpty())
                throw OperationError{error};
            co_return QJsonValue();
        });
    }

    void startSync()
    {
        m_sync = std::make_unique<LaunchAtLoginSync>(*m_bridge, *m_preferences);
        m_sync->start();
    }
    // Checks at once and then keeps polling. After a switch this works only if isSettled() is
    // already false when setLaunchAtLogin returns.
    void settle() { QTRY_VERIFY(m_sync->isSettled()); }

private slots:
    void init()
    {
        m_entry = m_dir.filePath(QStringLiteral("autostart/tallyfern.desktop"));
        // The folder is shared by all tests, so an entry left by the test before has to go first.
        QFile::remove(m_entry);
        m_program = program(QStringLiteral("tallyfern"));
        m_translocated = QStringLiteral("no");
        m_calls.clear();
        m_switchDuring.clear();
        m_endDuring.clear();
        m_preferences = std::make_unique<PreferencesStore>(LocalStore(m_dir.filePath(QStringLiteral("store"))));
        // The store path is also the same each time; setting the switch off keeps an earlier
        // test's value from carrying over.
        m_preferences->setLaunchAtLogin(false);

        m_bridge = std::make_unique<HostBridge>();
        // Allows every caller, since permissions are not the subject here. The names must match
        // those of the operations added below.
        m_bridge->setBuiltins({"autostart|is_enabled", "autostart|enable", "autostart|disable"},
                              [](const QString &, const Caller &) { return true; });
        m_bridge->addCommand(QStringLiteral("is_translocated"), {}, [this](QJsonObject) -> QCoro::Task<QJsonValue> {
            called(QStringLiteral("is_translocated"));
            co_await QCoro::sleepFor(1ms);
            if (m_translocated == QLatin1String("fails"))
                throw OperationError{QStringLiteral("no answer")};
            co_return QJsonValue(m_translocated == QLatin1String("yes"));
        });
        m_bridge->addBuiltin(QStringLiteral("autostart|is_enabled"), {}, [this](QJsonObject) -> QCoro::Task<QJsonValue> {
            called(QStringLiteral("autostart|is_enabled"));
            co_await QCoro::sleepFor(1ms);
            co_return QJsonValue(facilityFor(m_program).isEnabled());
        });
        addOperation(QStringLiteral("autostart|enable"), [](const LaunchAtLogin &f) { return f.enable(); });
        addOperation(QStringLiteral("autostart|disable"), [](const LaunchAtLogin &f) { return f.disable(); });
    }
    void cleanup()
    {
        // The sync goes before the two objects it refers to. After endsWithItsOwner it is already
        // null, and the reset does nothing.
        m_sync.reset();
        m_bridge.reset();
        m_preferences.reset();
    }

    void atStart_data()
    {
        QTest::addColumn<QString>("translocated");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("entry");  // "none", or "moved": written when the program lived elsewhere
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("entryAfter");  // present afterwards, naming the program where it runs now
        QTest::addColumn<bool>("warns");

        const QString t = "is_translocated", e = "autostart|is_enabled", d = "autostart|disable", w = "autostart|enable";
        QTest::newRow("off, none: the two queries only") << "no" << false << "none" << QStringList{t, e} << false << false;
        QTest::newRow("off, present: removed") << "no" << false << "moved" << QStringList{t, e, d} << false << false;
        QTest::newRow("on, none: written") << "no" << true << "none" << QStringList{t, e, w} << true << false;
        QTest::newRow("on, present: deleted and rewritten with the current path")
            << "no" << true << "moved" << QStringList{t, e, d, w} << true << false;
        QTest::newRow("translocated, on: removed, warned") << "yes" << true << "moved" << QStringList{t, e, d} << false << true;
        QTest::newRow("translocated, on, none: nothing written") << "yes" << true << "none" << QStringList{t, e} << false << true;
        QTest::newRow("translocated, off: removed quietly") << "yes" << false << "moved" << QStringList{t, e, d} << false << false;
        QTest::newRow("translocation unknown counts as not") << "fails" << true << "none" << QStringList{t, e, w} << true << false;
    }
    void atStart()
    {
        QFETCH(QString, translocated);
        QFETCH(bool, on);
        QFETCH(QString, entry);
        QFETCH(QStringList, calls);
        QFETCH(bool, entryAfter);
        QFETCH(bool, warns);
        if (entry == QLatin1String("moved")) {
            // The entry names old-place while the program now runs from new-place. Since isEnabled
            // only asks whether the file exists, comparing the path afterwards is what shows that
            // the entry was rewritten.
            QCOMPARE(facilityFor(program(QStringLiteral("old-place"))).enable(), QString());
            m_program = program(QStringLiteral("new-place"));
        }
        m_translocated = translocated;
        // Set before the sync exists, so the expected calls are those of the starting run alone.
        m_preferences->setLaunchAtLogin(on);
        // Has to be announced before the run; the test fails if the message never comes.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        startSync();
        settle();
        QCOMPARE(m_calls, calls);
        QCOMPARE(entryProgram(), entryAfter ? m_program : QString());
        QCOMPARE(m_preferences->launchAtLogin(), on);  // never changed back
    }

    // Switching follows the preference; a failure is logged and leaves the switch as it is.
    void switchingAndFailure()
    {
        startSync();
        settle();
        m_preferences->setLaunchAtLogin(true);
        settle();
        QCOMPARE(entryProgram(), m_program);
        m_preferences->setLaunchAtLogin(false);
        settle();
        QCOMPARE(entryProgram(), QString());

        // The path is only named, not created, so enable refuses it.
        m_program = m_dir.filePath(QStringLiteral("gone"));
        QTest::ignoreMessage(QtCriticalMsg, qPrintable("autostart sync failed: app path doesn't exist: " + m_program));
        m_preferences->setLaunchAtLogin(true);
        settle();
        QCOMPARE(entryProgram(), QString());
        QVERIFY(m_preferences->launchAtLogin());
    }

    // The user switches again while a run is still out: the entry ends as the last value says.
    void doubleSwitch_data()
    {
        QTest::addColumn<QStringList>("switchDuring");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("entryAfter");
        const QString t = "is_translocated", e = "autostart|is_enabled", d = "autostart|disable", w = "autostart|enable";
        // The switch to off arrives with the first run's query, so that run never enables. The
        // second run asks again, finds no entry and has nothing to remove.
        QTest::newRow("on, off while asking: the first run stops before writing")
            << QStringList{e} << QStringList{t, e, t, e} << false;
        // The switch comes too late to stop the write, so the second run finds the entry and
        // disables it.
        QTest::newRow("on, off while writing: written, then removed")
            << QStringList{w} << QStringList{t, e, w, t, e, d} << false;
        // The queries of the first two runs each flip the switch, on to off to on, so the third
        // run is the one that writes.
        QTest::newRow("on, off, on while asking: only the last run writes")
            << QStringList{e, e} << QStringList{t, e, t, e, t, e, w} << true;
        // The first run still makes its is_enabled query after the switch and stops only before
        // writing, hence t, e twice.
        QTest::newRow("on, off while learning of translocation: the first run stops before writing")
            << QStringList{t} << QStringList{t, e, t, e} << false;
    }
    void doubleSwitch()
    {
        QFETCH(QStringList, switchDuring);
        QFETCH(QStringList, calls);
        QFETCH(bool, entryAfter);
        startSync();
        settle();
        // Drops the starting run's two queries, which would otherwise lead the list.
        m_calls.clear();
        m_switchDuring = switchDuring;
        m_preferences->setLaunchAtLogin(true);
        settle();
        // An entry left over would mean that a planned switch never happened.
        QVERIFY(m_switchDuring.isEmpty());
        QCOMPARE(m_calls, calls);
        QCOMPARE(entryProgram(), entryAfter ? m_program : QString());
        QCOMPARE(m_preferences->launchAtLogin(), entryAfter);
    }

    // When the panel's root ends during a query, the run stops there.
    void endsWithItsOwner()
    {
        // With the switch on and no entry, a run that went on would call enable next, so its
        // absence shows that the run stopped.
        m_preferences->setLaunchAtLogin(true);
        m_endDuring = QStringLiteral("autostart|is_enabled");
        startSync();
        QTRY_VERIFY(!m_sync);
        // Far longer than the 1 ms sleep, so the pending query finishes and any further call would
        // have been recorded.
        QTest::qWait(50);
        QCOMPARE(m_calls, (QStringList{"is_translocated", "autostart|is_enabled"}));
        QCOMPARE(entryProgram(), QString());
    }
};

QTEST_GUILESS_MAIN(TestLaunchAtLoginSync)
#include "test_launch_at_login_sync.moc"
