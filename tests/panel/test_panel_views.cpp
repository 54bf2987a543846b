// The panel's views loaded offscreen with sample figures and driven like a user: duration editing,
// the context menu, the choice dialog, the totals block and the light/dark switch. Screenshots of
// the frame in both modes and of the choice dialog go to screenshots/.

#include "local_store.h"
#include "theme_store.h"
#include "typefaces.h"
#include "view_rules.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

// Loads a PanelFrame with literal figures from inline QML, drives it with mouse and keyboard, and
// reads the results from item properties and signal spies. Items are found by objectName in the
// visual tree. Of the frame's signals only toggleTheme has a handler in the QML, which flips the
// ThemeStore; the others are merely counted, so pressing play or delete leaves the sample rows as
// they are. init() builds a new window for each test function, so properties set in one do not
// reach the next.
Q_IMPORT_QML_PLUGIN(Tallyfern_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PrefsPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PanelPlugin)

using namespace tallyfern;

namespace {

// A Wednesday with three entries (the second one running) in a week with the Tuesday selected.
const char *const view = R"(
import QtQuick
import QtQuick.Window
import Tallyfern.Ui
import Tallyfern.Prefs
import Tallyfern.Panel

Window {
    id: window
    required property ThemeStore store
    required property int dayTotalsFontSize
    required property int weekTotalsFontSize
    property alias frame: frame
    width: 660; height: 395; visible: true
    color: "transparent"

    PanelFrame {
        id: frame
        objectName: "frame"
        height: window.height
        theme: window.store.theme
        weekLabel: "Mar 2 – Mar 8"
        weekTotalLabel: "18h 40m"
        days: [
            { label: "Mon", hours: 7.0833, isToday: false, isPast: true, isWeekend: false, timeLabel: "7:05" },
            { label: "Tue", hours: 4.0, isToday: false, isPast: true, isWeekend: false, timeLabel: "4:00" },
            { label: "Wed", hours: 7.5, isToday: true, isPast: false, isWeekend: false, timeLabel: "7:30" },
            { label: "Thu", hours: 0, isToday: false, isPast: false, isWeekend: false, timeLabel: "\u2014" },
            { label: "Fri", hours: 0, isToday: false, isPast: false, isWeekend: false, timeLabel: "\u2014" },
            { label: "Sat", hours: 0.0014, isToday: false, isPast: false, isWeekend: true, timeLabel: "0:00" },
            { label: "Sun", hours: 0, isToday: false, isPast: false, isWeekend: true, timeLabel: "\u2014" }
        ]
        maxHours: 8
        selectedDay: 1
        todayHoursLabel: "4h 0m"
        todayEarnings: "$320.00"
        weekHoursLabel: "18h 40m"
        weekEarnings: "$1,234.50"
        dayTotalsFontSize: window.dayTotalsFontSize
        weekTotalsFontSize: window.weekTotalsFontSize
        dayLabel: "Tuesday"
        dateLabel: "Mar 3"
        entryCountText: "3 entries"
        entries: [
            { id: "e1", projectName: "Website redesign", clientName: "Acme Corp", durationSeconds: 3900,
              durationLabel: "1h 5m", earnings: "$86.67", isActive: false, isLast: false,
              color: "#735b85", editText: "1:05" },
            { id: "e2", projectName: "Quarterly report with a title far too long to fit", clientName: "Northwind",
              durationSeconds: 8100, durationLabel: "2h 15m", earnings: "$180.00", isActive: true, isLast: false,
              color: "#D4940B", editText: "2:15" },
            { id: "e3", projectName: "Support", clientName: "Globex", durationSeconds: 2400,
              durationLabel: "40m", earnings: "$53.33", isActive: false, isLast: true,
              color: "#957aa6", editText: "0:40" }
        ]
        loading: false
        showEarnings: true
        projects: []
        clients: []
        defaultRate: undefined
        onToggleTheme: window.store.toggle()
    }
}
)";

}  // namespace

class TestPanelViews : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The window reads its theme from this store through a raw pointer, so the store has to
    // outlive m_root.
    std::unique_ptr<ThemeStore> m_store;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QObject> m_root;
    // m_window is m_root seen as a window and m_frame is an item inside it; neither is owned here.
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_frame = nullptr;

    // By the visual tree: rows made by a Repeater and the overlay's menu have no QObject parent
    // there.
    static QQuickItem *find(QQuickItem *item, const QString &name)
    {
        // The item itself is tested first, then its children depth first, and the first match
        // wins. Names that repeat in each row, such as "duration", therefore have to be searched
        // from the row and not from the top.
        if (item->objectName() == name)
            return item;
        for (QQuickItem *c : item->childItems()) {
            if (QQuickItem *found = find(c, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem *child(const char *name)
    {
        // Climbs to the topmost item before searching, so that items placed outside the window's
        // content item are found as well.
        QQuickItem *top = m_window->contentItem();
        while (top->parentItem())
            top = top->parentItem();
        return find(top, QString::fromLatin1(name));
    }
    // Looked up afresh on each call instead of being kept, and null when no such item is in the
    // tree.
    QQuickItem *menuItem() { return child("deleteEntry"); }
    // Mouse events on the window take scene coordinates; the item must not be null.
    QPoint centre(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
    {
        // Sent to the window and not to the item, so whatever is on top at that point receives it.
        QTest::mouseClick(m_window, button, Qt::NoModifier, centre(item));
    }
    void type(const char *text)
    {
        // One key press per character, delivered to whichever item has the focus, so an editor
        // must be open first.
        for (; *text; ++text)
            QTest::keyClick(m_window, *text);
    }
    void screenshot(const QString &name)
    {
        QDir().mkpath(TALLYFERN_SCREENSHOTS_DIR);
        // A failure here is recorded but ends only this helper; the calling test carries on.
        QVERIFY(m_window->grabWindow().save(TALLYFERN_SCREENSHOTS_DIR "/" + name));
    }

private slots:
    // Loaded once before any window exists, so that each view is laid out with the panel's own
    // fonts.
    void initTestCase() { QVERIFY(Typefaces::load()); }

    void init()
    {
        m_store = std::make_unique<ThemeStore>(LocalStore(m_dir.path()));
        // The folder is shared by the whole run, so the starting mode is forced to light instead
        // of being assumed.
        if (m_store->theme().mode != "light")
            m_store->toggle();
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(m_engine);
        // The URL names the inline source in error messages; nothing is read from it.
        component.setData(view, QUrl(QStringLiteral("qrc:/test/PanelViews.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The sizes are worked out from the same labels that the QML text above holds as literals.
        // Changing a label in one place means changing it in the other, or the size no longer
        // belongs to the text shown.
        m_root.reset(component.createWithInitialProperties({
            {"store", QVariant::fromValue(m_store.get())},
            {"dayTotalsFontSize", totalsFontSize("4h 0m", "$320.00", true)},
            {"weekTotalsFontSize", totalsFontSize("18h 40m", "$1,234.50", true)},
        }));
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(m_root.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Key presses and hasActiveFocus() need an active window, not just a visible one.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_frame = child("frame");
        QVERIFY(m_frame);
    }
    void cleanup()
    {
        // The tree is destroyed before its engine and before the store its bindings read.
        m_root.reset();
        delete m_engine;
        m_store.reset();
    }

    // Both modes: every token-coloured surface follows the switch; screenshots of each.
    void modeSwitch()
    {
        const ThemeTokens &light = ThemeTokens::light();
        QCOMPARE(m_frame->property("color").value<QColor>(), light.panelBg);
        QCOMPARE(child("dayRow2")->property("color").value<QColor>(), light.activeEntryBg);  // today
        QCOMPARE(child("dayRow1")->property("color").value<QColor>(), light.hoverBg);        // selected
        QQuickItem *modeSwitch = child("modeSwitch");
        QCOMPARE(modeSwitch->property("toolTipText").toString(), "Switch to dark mode");
        screenshot("panel-frame-light.png");

        QSignalSpy toggled(m_frame, SIGNAL(toggleTheme()));
        // The click emits toggleTheme, the QML handler calls the store's toggle(), and the frame's
        // theme binding picks up the new tokens. All of this happens within the click, so the
        // checks up to the tooltip need no wait.
        click(modeSwitch);
        QCOMPARE(toggled.size(), 1);
        const ThemeTokens &dark = ThemeTokens::dark();
        QCOMPARE(m_store->theme().mode, "dark");
        QCOMPARE(m_frame->property("color").value<QColor>(), dark.panelBg);
        QCOMPARE(modeSwitch->property("toolTipText").toString(), "Switch to light mode");
        // The day rows take a moment to reach their new colours, so they are polled instead of
        // compared once.
        QVERIFY(QTest::qWaitFor([&] {
            return child("dayRow2")->property("color").value<QColor>() == dark.activeEntryBg
                && child("dayRow1")->property("color").value<QColor>() == dark.hoverBg;
        }));
        QVERIFY(QTest::qWaitFor([&] {  // the running row's highlight, drawn
            // Reads a drawn pixel 20 px above the row's centre, clear of what is drawn at the
            // centre itself. Window coordinates are used as image coordinates, which holds at a
            // device pixel ratio of 1.
            const QImage image = m_window->grabWindow();
            return image.pixelColor(centre(child("entryRow1")).x(), centre(child("entryRow1")).y() - 20)
                == dark.activeEntryBg;
        }));
        screenshot("panel-frame-dark.png");
    }

    // Double-click edit: Escape keeps the duration, Enter and leaving the field commit the text.
    void durationEditing()
    {
        QSignalSpy edits(m_frame, SIGNAL(editDuration(QString, QString)));
        QQuickItem *row = child("entryRow0");
        QQuickItem *duration = find(row, "duration");
        QQuickItem *editor = find(row, "durationEditor");
        QVERIFY(duration && editor);

        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(duration));
        QVERIFY(editor->isVisible());
        QVERIFY(editor->hasActiveFocus());
        QCOMPARE(editor->property("text").toString(), "1:05");
        // The whole text is selected on opening, so typing replaces it: "3" typed below commits
        // "3" and not "1:053".
        QCOMPARE(editor->property("selectedText").toString(), "1:05");
        type("9:99");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(!editor->isVisible());
        // Escape closes the editor, which also takes its focus away, and that must not count as
        // leaving the field.
        QCOMPARE(edits.size(), 0);

        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(duration));
        QVERIFY(editor->isVisible());
        type(" 1:75 ");
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(!editor->isVisible());
        // Exactly one signal: Return commits, and the loss of focus as the editor hides must not
        // commit again.
        QCOMPARE(edits.size(), 1);
        // The text goes out as typed. Spaces are not trimmed and 75 minutes are not turned into
        // 2:15; that is left to whoever receives the signal.
        QCOMPARE(edits.at(0), QVariantList({"e1", " 1:75 "}));

        // Leaving the field (a click on the header) commits too.
        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(duration));
        type("3");
        // A click on a plain label is enough to take the focus away from the editor.
        click(child("weekTotal"));
        QVERIFY(!editor->isVisible());
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits.at(1), QVariantList({"e1", "3"}));

        // The running row cannot be edited.
        QQuickItem *running = child("entryRow1");
        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(find(running, "duration")));
        QVERIFY(!find(running, "durationEditor")->isVisible());
    }

    // Right click opens the menu; Escape and a click elsewhere close it; "Delete entry" deletes.
    void contextMenu()
    {
        QSignalSpy deletes(m_frame, SIGNAL(deleteEntry(QString)));
        QQuickItem *row = child("entryRow2");
        click(row, Qt::RightButton);
        // Opening is checked at once, while closing is polled below because it may take a few
        // turns of the event loop.
        QVERIFY(row->property("menuOpen").toBool());
        QVERIFY(menuItem() && menuItem()->isVisible());
        // Drawn above the list at the pointer, not clipped by it.
        QCOMPARE(menuItem()->window(), m_window);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!row->property("menuOpen").toBool());

        click(row, Qt::RightButton);
        QVERIFY(row->property("menuOpen").toBool());
        click(child("weekLabel"));
        QTRY_VERIFY(!row->property("menuOpen").toBool());
        // Neither way of closing the menu may be taken for a choice of its entry.
        QCOMPARE(deletes.size(), 0);

        click(row, Qt::RightButton);
        QTRY_VERIFY(menuItem()->isVisible());
        // The danger colour appears only under the pointer, so the pointer is moved there before
        // the colour check and the screenshot.
        QTest::mouseMove(m_window, centre(menuItem()));
        QTRY_COMPARE(menuItem()->property("backgroundColor").value<QColor>(), ThemeTokens::light().dangerBgSubtle);
        screenshot("entry-context-menu.png");
        click(menuItem());
        QCOMPARE(deletes.size(), 1);
        // Row index 2 carries the id "e3"; the signal passes the id and not the index.
        QCOMPARE(deletes.at(0).at(0).toString(), "e3");
        QTRY_VERIFY(!row->property("menuOpen").toBool());
    }

    // Play presses go out with the row's id; the choice dialog's answers and its ways to close.
    void choiceDialog()
    {
        QSignalSpy plays(m_frame, SIGNAL(playPause(QString)));
        // Each row has its own "playPause", so the search starts from the first row.
        click(find(child("entryRow0"), "playPause"));
        QCOMPARE(plays.size(), 1);
        QCOMPARE(plays.at(0).at(0).toString(), "e1");

        QSignalSpy startsToday(m_frame, SIGNAL(startOnToday(QString)));
        QSignalSpy continues(m_frame, SIGNAL(continueHere(QString)));
        QQuickItem *dialog = child("choiceDialog");
        QVERIFY(!dialog->isVisible());

        // pendingChoice holds the id of the entry being asked about. A non-empty value shows the
        // dialog, and closing it by an answer sets the value back to "".
        m_frame->setProperty("pendingChoice", "e3");
        QVERIFY(dialog->isVisible());
        // The weekday in the message is the frame's dayLabel, "Tuesday".
        QCOMPARE(child("choiceMessage")->property("text").toString(),
                 "This entry is from Tuesday. Where would you like to track time?");
        // Gives the dialog time to be drawn before the window is grabbed.
        QTest::qWait(50);
        screenshot("choice-dialog.png");
        click(child("choiceMessage"));  // inside the box: stays open
        QVERIFY(dialog->isVisible());
        // option0 answers with startOnToday and option1 with continueHere, each passing on the id
        // from pendingChoice.
        click(child("option0"));
        QCOMPARE(startsToday.size(), 1);
        QCOMPARE(startsToday.at(0).at(0).toString(), "e3");
        QCOMPARE(m_frame->property("pendingChoice").toString(), "");
        QVERIFY(!dialog->isVisible());

        m_frame->setProperty("pendingChoice", "e1");
        click(child("option1"));
        QCOMPARE(continues.size(), 1);
        QCOMPARE(continues.at(0).at(0).toString(), "e1");
        QVERIFY(!dialog->isVisible());

        m_frame->setProperty("pendingChoice", "e1");
        click(child("cancelButton"));
        QVERIFY(!dialog->isVisible());
        m_frame->setProperty("pendingChoice", "e1");
        // (10, 200) is near the left edge at mid-height, well away from the centred box.
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 200));  // the dimmed area
        QVERIFY(!dialog->isVisible());
        // Still the two answers from above: neither Cancel nor the dimmed area sends one.
        QCOMPARE(startsToday.size() + continues.size(), 2);
        // The dialog's answers have signals of their own and do not go out again as playPause.
        QCOMPARE(plays.size(), 1);
    }

    // The totals block flips between the selected day and the week, with its tooltip and size.
    void totalsBlock()
    {
        QQuickItem *sidebar = child("weekSidebar");
        // The same item serves both states: a click changes its text and font size in place, so
        // the pointer stays good throughout.
        QQuickItem *hours = child("totalsHours");
        QCOMPARE(child("totalsCaption")->property("text").toString(), "TODAY");
        QCOMPARE(hours->property("text").toString(), "4h 0m");
        QCOMPARE(child("totalsMoney")->property("text").toString(), "$320.00");
        QCOMPARE(hours->property("font").value<QFont>().pixelSize(), 18);  // "320.00": 6 characters
        QCOMPARE(sidebar->property("totalsToolTip").toString(), "Click to show this week");

        // One click target switches caption, hours, money, font size and tooltip together; a
        // second click switches them back.
        click(child("totals"));
        QCOMPARE(child("totalsCaption")->property("text").toString(), "WEEK");
        QCOMPARE(hours->property("text").toString(), "18h 40m");
        QCOMPARE(child("totalsMoney")->property("text").toString(), "$1,234.50");
        QCOMPARE(hours->property("font").value<QFont>().pixelSize(), 16);  // "1234.50": 7 characters
        QCOMPARE(sidebar->property("totalsToolTip").toString(), "Click to show today");

        click(child("totals"));
        QCOMPARE(child("totalsCaption")->property("text").toString(), "TODAY");
    }

    // An empty day shows the two hint lines; the loading frame is as high as its content.
    void emptyDayAndLoadingFrame()
    {
        // Replaces the sample entries with none. The rows must then be gone from the visual tree,
        // not just hidden, since child() also finds hidden items.
        m_frame->setProperty("entries", QVariantList());
        QVERIFY(child("emptyState")->isVisible());
        QVERIFY(!child("entryRow0"));
        screenshot("panel-frame-empty-day.png");

        QQmlComponent component(m_engine);
        component.setData("import Tallyfern.Panel\nimport Tallyfern.Ui\n"
                          "LoadingFrame { theme: Themes.dark }", QUrl(QStringLiteral("qrc:/test/Loading.qml")));
        // Never put in a window: its size, colour and radius can be read without being drawn.
        // create() gives null on an error, and the result belongs to this test.
        std::unique_ptr<QObject> loading(component.create());
        QVERIFY2(loading, qPrintable(component.errorString()));
        auto *frame = qobject_cast<QQuickItem *>(loading.get());
        QCOMPARE(frame->width(), 660.0);
        // 13 * 1.5 is 19.5, which qRound() makes 20, so the expected height is 180.
        QCOMPARE(frame->implicitHeight(), 160.0 + qRound(13 * 1.5));  // 80 above and below the line
        QCOMPARE(frame->property("color").value<QColor>(), ThemeTokens::dark().panelBg);
        QCOMPARE(frame->property("radius").toReal(), 16.0);
    }

    // Week navigation, day rows and the footer links go out as signals; the plus button opens the
    // form.
    void actions()
    {
        QSignalSpy previous(m_frame, SIGNAL(previousWeek()));
        QSignalSpy next(m_frame, SIGNAL(nextWeek()));
        QSignalSpy days(m_frame, SIGNAL(dayClicked(int)));
        QSignalSpy webApp(m_frame, SIGNAL(openWebApp()));
        QSignalSpy signOut(m_frame, SIGNAL(signOut()));
        click(child("previousWeek"));
        click(child("nextWeek"));
        // Rows count from 0 at Monday, so this is Friday and the signal carries 4.
        click(child("dayRow4"));
        click(child("addButton"));
        click(child("webApp"));
        click(child("signOut"));
        QCOMPARE(previous.size(), 1);
        QCOMPARE(next.size(), 1);
        QCOMPARE(days.size(), 1);
        QCOMPARE(days.at(0).at(0).toInt(), 4);
        // The plus button sets a property on the frame and needs no handler outside, unlike the
        // navigation and footer signals.
        QVERIFY(m_frame->property("formOpen").toBool());
        QCOMPARE(webApp.size(), 1);
        QCOMPARE(signOut.size(), 1);
        // Opening the form leaves the settings closed, and the settings button still works with
        // the form open.
        QVERIFY(!m_frame->property("settingsOpen").toBool());
        click(child("settingsButton"));
        QVERIFY(m_frame->property("settingsOpen").toBool());

        // While the start-up load runs the sidebar stays and the content area reads "Loading...".
        m_frame->setProperty("loading", true);
        QVERIFY(child("contentLoading")->isVisible());
        QVERIFY(!child("dayList")->isVisible());
        QVERIFY(child("weekSidebar")->isVisible());
    }
};

QTEST_MAIN(TestPanelViews)
#include "test_panel_views.moc"
