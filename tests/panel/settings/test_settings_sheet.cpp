// The settings sheet in the panel frame, offscreen, driven like a user: the gear opens it, the
// switches store their values (sounds on plays the start chime once), the threshold field commits
// on Return and on leaving it, the translocation warning follows the host's answer, and only Done,
// the cross and the dimmed area close it. Screenshots in both modes go to screenshots/.

#include "host_bridge.h"
#include "idle_store.h"
#include "local_store.h"
#include "panel_frame_window.h"
#include "preferences_store.h"
#include "typefaces.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tallyfern_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PrefsPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PanelPlugin)

using namespace tallyfern;
using tallyfern::test::PanelFrameWindow;

namespace {

// A Tuesday with one entry, in a week with time on Monday too.
WeekFigures sampleWeek()
{
    WeekFigures week;
    week.weekLabel = QStringLiteral("Mar 2 \u2013 Mar 8");
    week.weekTotalLabel = QStringLiteral("11h 5m");
    week.weekHoursLabel = QStringLiteral("11h 5m");
    week.weekEarnings = QStringLiteral("$886.67");
    week.maxHours = 8;
    const QStringList labels{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int i = 0; i < 7; ++i) {
        DaySummary day;
        day.label = labels[i];
        day.hours = i == 0 ? 7.0833 : i == 1 ? 4.0 : 0;
        day.timeLabel = i == 0 ? QStringLiteral("7:05") : i == 1 ? QStringLiteral("4:00") : QStringLiteral("\u2014");
        day.isToday = i == 1;
        day.isPast = i == 0;
        day.isWeekend = i >= 5;
        week.days << day;
    }
    return week;
}

DayFigures sampleDay()
{
    DayFigures day;
    day.dayLabel = QStringLiteral("Tuesday");
    day.dateLabel = QStringLiteral("Mar 3");
    day.entryCountText = QStringLiteral("1 entry");
    day.todayHoursLabel = QStringLiteral("4h 0m");
    day.todayEarnings = QStringLiteral("$320.00");
    return day;
}

}  // namespace

class TestSettingsSheet : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<PreferencesStore> m_preferences;
    std::unique_ptr<IdleStore> m_idle;
    std::unique_ptr<HostBridge> m_bridge;
    QString m_translocated;  // the host's answer: "yes", "no" or "fails"
    std::unique_ptr<PanelFrameWindow> m_view;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_frame = nullptr;

    QQuickItem *child(const char *name) { return m_view->item(QString::fromLatin1(name)); }
    static QPoint centre(QQuickItem *item) { return PanelFrameWindow::centre(item); }
    static QQuickItem *find(QQuickItem *under, const QString &name) { return PanelFrameWindow::find(under, name); }
    void click(QQuickItem *item) { m_view->click(item); }
    void click(QPoint at) { m_view->click(at); }
    QString storeValue(const QString &key) const
    {
        return LocalStore(m_dir.filePath(QStringLiteral("store"))).get(key).value_or(QString());
    }
    bool sheetOpen()
    {
        return m_frame->property("settingsOpen").toBool() && child("settingsCard");
    }
    // A point on the card's empty space: beside the title.
    QPoint cardSpace()
    {
        QQuickItem *card = child("settingsCard");
        return card->mapToScene(QPointF(card->width() / 2, 20)).toPoint();
    }

    // The frame with a small week; the sheet gets a chime spy in place of the real chimes.
    void load(int height = 600)
    {
        m_view = std::make_unique<PanelFrameWindow>();
        m_view->entries().update({{"e1", "Website redesign", "Acme Corp", 14400, "4h 0m", "$320.00", false, true, "#735b85"}});
        test::PanelFrameSetup setup;
        setup.size = {660, height};
        setup.windowMembers = QStringLiteral(R"(
    required property PreferencesStore preferences
    required property IdleStore idleStore
    required property QtObject bridge
    property int startChimes: 0)");
        setup.windowProperties = {{"preferences", QVariant::fromValue(m_preferences.get())},
                                  {"idleStore", QVariant::fromValue(m_idle.get())},
                                  {"bridge", QVariant::fromValue(static_cast<QObject *>(m_bridge.get()))}};
        setup.frame = {{"width", "window.width"},
                       {"dayTotalsFontSize", "14"},
                       {"weekTotalsFontSize", "14"},
                       {"showEarnings", "window.preferences.showEarnings"},
                       {"settingsSheet", R"(Component {
            SettingsSheet {
                theme: window.store.theme
                preferences: window.preferences
                idleStore: window.idleStore
                bridge: window.bridge
                chimes: QtObject {
                    function playStartChime() { window.startChimes++ }
                }
            }
        })"}};
        const QString error = m_view->open(setup, sampleWeek(), sampleDay());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_view->window();
        m_frame = m_view->frame();
        click(child("settingsButton"));
        QVERIFY(sheetOpen());
    }

private slots:
    void initTestCase() { QVERIFY(Typefaces::load()); }

    void init()
    {
        QDir(m_dir.filePath(QStringLiteral("store"))).removeRecursively();
        const LocalStore store(m_dir.filePath(QStringLiteral("store")));
        m_preferences = std::make_unique<PreferencesStore>(store);
        m_idle = std::make_unique<IdleStore>(store, Clock());
        m_translocated = QStringLiteral("no");
        m_bridge = std::make_unique<HostBridge>();
        m_bridge->addCommand(QStringLiteral("is_translocated"), {}, [this](const QJsonObject &) {
            if (m_translocated == QLatin1String("fails"))
                throw OperationError{QStringLiteral("no answer")};
            return QJsonValue(m_translocated == QLatin1String("yes"));
        });
    }
    void cleanup()
    {
        m_view.reset();
        m_bridge.reset();
        m_idle.reset();
        m_preferences.reset();
    }

    // The gear opens the sheet with the values in force; screenshots in both modes.
    void opensFromTheGear()
    {
        m_idle->setThreshold(25);
        load();
        QCOMPARE(child("thresholdField")->property("text").toString(), QStringLiteral("25"));
        for (const char *name : {"soundRowSwitch", "earningsRowSwitch"})
            QVERIFY(child(name)->property("checked").toBool());
        QVERIFY(!child("launchRowSwitch")->property("checked").toBool());
        QVERIFY(!child("translocationWarning")->isVisible());
        // The help line names no Mac on other systems.
        QCOMPARE(child("launchRowHelp")->property("text").toString(),
                 QStringLiteral("Open Tallyfern automatically when you log in."));
        // What assistive tools are told: the cross's name, a switch's name and on/off state.
        QAccessibleInterface *cross = QAccessible::queryAccessibleInterface(child("closeSettings"));
        QVERIFY(cross);
        QCOMPARE(cross->text(QAccessible::Name), QStringLiteral("Close settings"));
        QAccessibleInterface *launch = QAccessible::queryAccessibleInterface(child("launchRowSwitch"));
        QVERIFY(launch);
        QCOMPARE(launch->text(QAccessible::Name), QStringLiteral("Launch at login"));
        QVERIFY(launch->state().checkable && !launch->state().checked);
        QVERIFY(m_view->screenshot("settings-sheet-light.png"));
        m_view->store().toggle();
        QTest::qWait(200);  // the switches' colour change
        QVERIFY(m_view->screenshot("settings-sheet-dark.png"));
    }

    // Each switch flips its stored value and shows it; switching sounds on plays the start chime
    // once, switching anything else plays nothing.
    void switchesStoreTheirValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("initially");
        QTest::addColumn<int>("chimesWhenOn");
        QTest::newRow("sounds") << "soundRowSwitch" << "soundEnabled" << true << 1;
        QTest::newRow("earnings") << "earningsRowSwitch" << "showEarnings" << true << 0;
        QTest::newRow("launch at login") << "launchRowSwitch" << "launchAtLogin" << false << 0;
    }
    void switchesStoreTheirValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, member);
        QFETCH(bool, initially);
        QFETCH(int, chimesWhenOn);
        load();
        QQuickItem *toggle = child(name.toLatin1());
        const ThemeTokens &light = ThemeTokens::light();
        bool value = initially;
        for (int turn = 0; turn < 2; ++turn) {
            const int chimesBefore = m_window->property("startChimes").toInt();
            click(toggle);
            value = !value;
            QCOMPARE(m_preferences->property(member.toLatin1()).toBool(), value);
            QVERIFY(storeValue(PreferencesStore::key).contains(QStringLiteral("\"%1\":%2").arg(member, value ? "true" : "false")));
            QCOMPARE(toggle->property("checked").toBool(), value);
            QCOMPARE(QAccessible::queryAccessibleInterface(toggle)->state().checked, value);
            QCOMPARE(m_window->property("startChimes").toInt() - chimesBefore, value ? chimesWhenOn : 0);
            QQuickItem *track = find(toggle, QStringLiteral("track"));
            QTRY_COMPARE(track->property("color").value<QColor>(), value ? light.accent : light.borderStrong);
            QTRY_COMPARE(find(toggle, QStringLiteral("knob"))->x(), value ? 18.0 : 2.0);
        }
        QVERIFY(sheetOpen());
    }

    // Return and leaving the field commit what was typed when it is a threshold, and put the
    // threshold in force back otherwise; typing alone stores nothing.
    void threshold_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byReturn");  // else by a click on the card
        QTest::addColumn<int>("stored");
        QTest::newRow("0") << "0" << false << 10;
        QTest::newRow("121") << "121" << false << 10;
        QTest::newRow("empty") << "" << false << 10;
        QTest::newRow("letters") << "abc" << false << 10;
        QTest::newRow("15.7") << "15.7" << false << 15;
        QTest::newRow("015") << "015" << false << 15;
        QTest::newRow("1 and Return") << "1" << true << 1;
        QTest::newRow("120 and Return") << "120" << true << 120;
        QTest::newRow("letters and Return") << "x" << true << 10;
    }
    void threshold()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byReturn);
        QFETCH(int, stored);
        load();
        QQuickItem *field = child("thresholdField");
        click(field);
        QVERIFY(field->hasActiveFocus());
        m_view->retype(field, typed);
        QCOMPARE(field->property("text").toString(), typed);
        QCOMPARE(m_idle->thresholdMinutes(), 10);
        QVERIFY(storeValue(IdleStore::key).isEmpty());

        if (byReturn)
            QTest::keyClick(m_window, Qt::Key_Return);
        else
            click(cardSpace());
        QVERIFY(!field->hasActiveFocus());
        QCOMPARE(m_idle->thresholdMinutes(), stored);
        QCOMPARE(field->property("text").toString(), QString::number(stored));
        QCOMPARE(storeValue(IdleStore::key).isEmpty(), stored == 10);
        QVERIFY(sheetOpen());
    }

    // Done, the cross and the dimmed area close the sheet; the card and Escape do not.
    void closing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Done") << "done" << true;
        QTest::newRow("the cross") << "cross" << true;
        QTest::newRow("the dimmed area") << "dimmed" << true;
        QTest::newRow("the card's empty space") << "card" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("Escape in the field") << "escapeInField" << false;
    }
    void closing()
    {
        QFETCH(QString, action);
        QFETCH(bool, closes);
        load();
        if (action == "done") {
            click(child("doneButton"));
        } else if (action == "cross") {
            click(child("closeSettings"));
        } else if (action == "dimmed") {
            click(QPoint(40, 300));  // beside the card, over the week sidebar
        } else if (action == "card") {
            click(cardSpace());
        } else {
            if (action == "escapeInField")
                click(child("thresholdField"));
            QTest::keyClick(m_window, Qt::Key_Escape);
        }
        QCOMPARE(sheetOpen(), !closes);
        QCOMPARE(m_frame->property("settingsOpen").toBool(), !closes);
        if (closes) {  // and the gear opens it again
            click(child("settingsButton"));
            QVERIFY(sheetOpen());
        }
    }

    // The warning follows the host's answer, asked when the sheet opens; the switch still works.
    void translocationWarning_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("warns");
        QTest::newRow("translocated") << "yes" << true;
        QTest::newRow("not translocated") << "no" << false;
        QTest::newRow("the question fails") << "fails" << false;
        QTest::newRow("outside the host") << "" << false;
    }
    void translocationWarning()
    {
        QFETCH(QString, answer);
        QFETCH(bool, warns);
        m_translocated = answer;
        if (answer.isEmpty())
            m_bridge.reset();
        load();
        QQuickItem *warning = child("translocationWarning");
        QCOMPARE(warning->isVisible(), warns);
        QCOMPARE(warning->property("text").toString(),
                 QStringLiteral("Move Tallyfern to your Applications folder to enable Launch at login \u2014 running "
                                "from the disk image won't persist across reboots."));
        QCOMPARE(warning->property("color").value<QColor>(), ThemeTokens::light().danger);
        if (warns)
            QVERIFY(m_view->screenshot("settings-sheet-translocated.png"));
        click(child("launchRowSwitch"));
        QVERIFY(m_preferences->launchAtLogin());
    }

    // The card takes its content's height up to the window's height less 32; beyond, the body scrolls.
    void cardSize_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("the 600 px panel") << 600 << false;
        QTest::newRow("a short window") << 395 << true;
    }
    void cardSize()
    {
        QFETCH(int, windowHeight);
        QFETCH(bool, scrolls);
        load(windowHeight);
        QQuickItem *card = child("settingsCard");
        QQuickItem *body = child("settingsBody");
        QCOMPARE(card->width(), 360.0);
        QVERIFY(card->height() <= windowHeight - 32);
        QCOMPARE(card->height() == windowHeight - 32, scrolls);
        QCOMPARE(body->property("contentHeight").toReal() > body->height(), scrolls);
        const QPointF middle = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
        QCOMPARE(middle.x(), 330.0);
        QVERIFY(qAbs(middle.y() - windowHeight / 2.0) <= 0.5);  // centred on whole pixels
    }

    // In a window too short for the whole sheet, each control Tab or Shift+Tab reaches in the
    // scrolling body is scrolled into view, down to the last switch and back up to the field.
    void scrollsToTheFocusedControl()
    {
        load(395);
        QQuickItem *body = child("settingsBody");
        QTRY_COMPARE(m_window->activeFocusItem(), child("closeSettings"));
        // Keys reach a sheet already laid out: its rows are placed when the window polishes, and
        // a loaded machine may not have got there yet.
        QVERIFY(QQuickTest::qWaitForPolish(m_window));
        // Empty when the focused control stands wholly in the body's view, else what is seen.
        auto outOfView = [&](const char *name) -> QByteArray {
            QQuickItem *item = child(name);
            const QRectF area = item->mapRectToItem(body, QRectF(0, 0, item->width(), item->height()));
            if (m_window->activeFocusItem() == item && area.top() >= -0.5 && area.bottom() <= body->height() + 0.5)
                return {};
            return QByteArray(name) + " at " + QByteArray::number(area.top()) + ".." + QByteArray::number(area.bottom())
                 + " of " + QByteArray::number(body->height()) + ", contentY "
                 + QByteArray::number(body->property("contentY").toReal()) + " of "
                 + QByteArray::number(body->property("contentHeight").toReal()) + ", focused "
                 + (m_window->activeFocusItem() ? m_window->activeFocusItem()->objectName().toUtf8() : "none");
        };
        for (const char *name : {"thresholdField", "soundRowSwitch", "earningsRowSwitch", "launchRowSwitch"}) {
            QTest::keyClick(m_window, Qt::Key_Tab);
            QVERIFY2(outOfView(name).isEmpty(), outOfView(name).constData());
        }
        QVERIFY(body->property("contentY").toReal() > 0);
        for (const char *name : {"earningsRowSwitch", "soundRowSwitch", "thresholdField"}) {
            QTest::keyClick(m_window, Qt::Key_Backtab);
            QVERIFY2(outOfView(name).isEmpty(), outOfView(name).constData());
        }
    }

    // By keyboard: the sheet takes the focus on its cross, Tab goes round its controls only (the
    // frame behind takes none), Space and Return flip a switch, Done by Return closes it and the
    // gear has the focus again. Screenshots of a focused switch in both modes.
    void keyboard_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void keyboard()
    {
        QFETCH(QString, mode);
        load();
        if (m_view->store().theme().mode != mode)
            m_view->store().toggle();
        auto focusedName = [&] { return m_window->activeFocusItem() ? m_window->activeFocusItem()->objectName() : QString(); };
        QTRY_COMPARE(focusedName(), "closeSettings");
        const QStringList round{"thresholdField", "soundRowSwitch", "earningsRowSwitch", "launchRowSwitch",
                                "doneButton", "closeSettings"};
        for (const QString &name : round + round) {
            QTest::keyClick(m_window, Qt::Key_Tab);
            QCOMPARE(focusedName(), name);
        }
        QTest::keyClick(m_window, Qt::Key_Backtab);
        QCOMPARE(focusedName(), "doneButton");
        QTest::keyClick(m_window, Qt::Key_Backtab);
        QTest::keyClick(m_window, Qt::Key_Backtab);
        QCOMPARE(focusedName(), "earningsRowSwitch");
        QVERIFY(child("earningsRowSwitch")->property("visualFocus").toBool());
        QTest::qWait(200);
        QVERIFY(m_view->screenshot("focus-ring-switch-" + mode + ".png"));
        QTest::keyClick(m_window, Qt::Key_Space);
        QVERIFY(!m_preferences->showEarnings());
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(m_preferences->showEarnings());
        QTest::keyClick(m_window, Qt::Key_Tab);
        QTest::keyClick(m_window, Qt::Key_Tab);
        QCOMPARE(focusedName(), "doneButton");
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!m_frame->property("settingsOpen").toBool());
        QTRY_COMPARE(focusedName(), "settingsButton");
    }
};

QTEST_MAIN(TestSettingsSheet)
#include "test_settings_sheet.moc"
