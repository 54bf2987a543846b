// The panel's views loaded offscreen with sample figures and driven like a user: duration editing,
// the context menu, the choice dialog, the totals block and the light/dark switch. Screenshots of
// the frame in both modes and of the choice dialog go to screenshots/.

#include "panel_frame_window.h"
#include "typefaces.h"
#include "view_rules.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

// Drives the panel frame with mouse and keyboard events over fixed sample figures, then checks
// what it shows and which signals it sends. For each test function and data row, init() builds a
// PanelFrameWindow, fills its entry list, opens it with the sample week and day and keeps pointers
// to its window and frame; cleanup() destroys it. The tests look items up by name, click and type
// or set frame properties, and read back item properties, signal spies or drawn pixels. Only the
// theme toggle is wired to a store; for other actions the emitted arguments are the result under
// test.
Q_IMPORT_QML_PLUGIN(Tallyfern_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PrefsPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PanelPlugin)

using namespace tallyfern;
using tallyfern::test::PanelFrameWindow;

namespace {

// A Wednesday with three entries (the second one running) in a week with the Tuesday selected.
WeekFigures sampleWeek()
{
    // The labels are fixed texts, not computed from the hours below, so changing a day's hours
    // leaves the totals as they are.
    WeekFigures week;
    week.weekLabel = QStringLiteral("Mar 2 \u2013 Mar 8");
    week.weekTotalLabel = QStringLiteral("18h 40m");
    week.weekHoursLabel = QStringLiteral("18h 40m");
    week.weekEarnings = QStringLiteral("$1,234.50");
    week.maxHours = 8;
    // The time text goes through fromUtf8 because some days pass a dash outside Latin-1; the
    // weekday names are plain ASCII.
    const auto day = [](const char *label, double hours, const char *time, bool isToday, bool isPast, bool isWeekend) {
        DaySummary summary;
        summary.label = QLatin1String(label);
        summary.hours = hours;
        summary.timeLabel = QString::fromUtf8(time);
        summary.isToday = isToday;
        summary.isPast = isPast;
        summary.isWeekend = isWeekend;
        return summary;
    };
    // A day's position is its index in the item names and in dayClicked: Tuesday is dayRow1,
    // Wednesday dayRow2, Friday dayRow4. Monday's 7.0833 hours are 7 hours and 5 minutes;
    // Saturday's 0.0014 hours are about 5 seconds, a day that is not zero yet reads 0:00.
    week.days = {day("Mon", 7.0833, "7:05", false, true, false),  day("Tue", 4.0, "4:00", false, true, false),
                 day("Wed", 7.5, "7:30", true, false, false),     day("Thu", 0, "\u2014", false, false, false),
                 day("Fri", 0, "\u2014", false, false, false),    day("Sat", 0.0014, "0:00", false, false, true),
                 day("Sun", 0, "\u2014", false, false, true)};
    return week;
}

DayFigures sampleDay()
{
    // The totals agree with sampleRows(): 3900 + 8100 + 2400 seconds are 14400, which is 4 hours,
    // and the three amounts add up to $320.00. Change the two together.
    DayFigures day;
    day.dayLabel = QStringLiteral("Tuesday");
    day.dateLabel = QStringLiteral("Mar 3");
    day.entryCountText = QStringLiteral("3 entries");
    day.todayHoursLabel = QStringLiteral("4h 0m");
    day.todayEarnings = QStringLiteral("$320.00");
    return day;
}

// Three entries, the second one running.
QList<EntryRowModel> sampleRows()
{
    // The number is the duration in seconds (3900 is 1h 5m). The first flag marks the running
    // entry, the second the last row, which has to be set by hand when the order changes.
    return {
        {"e1", "Website redesign", "Acme Corp", 3900, "1h 5m", "$86.67", false, false, "#735b85"},
        {"e2", "Quarterly report with a title far too long to fit", "Northwind", 8100, "2h 15m", "$180.00", true,
         false, "#D4940B"},
        {"e3", "Support", "Globex", 2400, "40m", "$53.33", false, true, "#957aa6"},
    };
}

}  // namespace

// Qt Test runs the private slots in order of declaration, with init() before and cleanup() after
// each one, so no test may rely on what an earlier one left in the frame.
class TestPanelViews : public QObject {
    Q_OBJECT

    std::unique_ptr<PanelFrameWindow> m_view;
    // Both pointers are borrowed from m_view and set again by init(); they must not be used once
    // cleanup() has destroyed the view.
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_frame = nullptr;

    // By the visual tree: rows made by a Repeater and the overlay's menu have no QObject parent
    // there.
    QQuickItem *child(const char *name) { return m_view->item(QString::fromLatin1(name)); }
    // Starts from a given item because names such as "duration" and "durationEditor" occur in more
    // than one entry row; a search from the top could not tell which row is meant.
    static QQuickItem *find(QQuickItem *under, const QString &name) { return PanelFrameWindow::find(under, name); }
    // Looked up again on each call rather than kept, so the result is the item that is in the tree
    // at that moment.
    QQuickItem *menuItem() { return child("deleteEntry"); }
    // A sidebar day's drawn colour.
    QColor dayColour(const char *name)
    {
        // Reads the colour of the row's background item, not a theme token, so it shows what the
        // row has reached so far. The row must exist, as the lookup is used without a null check.
        return child(name)->property("background").value<QQuickItem *>()->property("color").value<QColor>();
    }
    static QPoint centre(QQuickItem *item) { return PanelFrameWindow::centre(item); }
    // Left button unless told otherwise; contextMenu() passes the right one.
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton) { m_view->click(item, button); }
    void type(const char *text)
    {
        // The keys go to the window, which hands them to the item with active focus, so the target
        // field must have focus before this is called. An empty text sends nothing.
        for (; *text; ++text)
            QTest::keyClick(m_window, *text);
    }
    // A failed QVERIFY returns from this helper only: the test is marked as failed, but its
    // remaining steps still run.
    void screenshot(const QString &name) { QVERIFY(m_view->screenshot(name)); }

private slots:
    // Runs once before all tests. If the typefaces do not load, Qt Test runs none of the test
    // functions.
    void initTestCase() { QVERIFY(Typefaces::load()); }

    void init()
    {
        // A new view each time keeps an open menu, a pending choice or the dark mode from leaking
        // into the next test.
        m_view = std::make_unique<PanelFrameWindow>();
        m_view->entries().update(sampleRows());
        test::PanelFrameSetup setup;
        // Names and values are passed as text, hence QString::number for the sizes. The handler in
        // the last pair connects the frame's toggleTheme signal to the store; without it
        // modeSwitch() would count the signal but see no dark colours.
        setup.frame = {{"dayTotalsFontSize", QString::number(totalsFontSize("4h 0m", "$320.00", true))},
                       {"weekTotalsFontSize", QString::number(totalsFontSize("18h 40m", "$1,234.50", true))},
                       {"onToggleTheme", "window.store.toggle()"}};
        // open() returns an error text, empty on success. The window and frame are fetched only
        // after that check, and a failure here makes Qt Test skip the test function.
        const QString error = m_view->open(setup, sampleWeek(), sampleDay());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_view->window();
        m_frame = m_view->frame();
    }
    // Called after a failed test as well, so the window does not stay open into the next one.
    void cleanup() { m_view.reset(); }

    // The footer's quiet line: a failed action first, else the changes that wait, else a session
    // the keyring did not keep; nothing when none. It sits between the footer's buttons, never over them.
    void quietLine_data()
    {
        // The first three columns are the inputs in order of precedence; "shown" is the one text
        // that should win.
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("offline");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("shown");  // empty: the line is hidden
        // Empty: no screenshot is taken for the row.
        QTest::addColumn<QString>("screenshot");
        const QString offline = QStringLiteral("Offline \u2014 3 changes waiting");
        const QString failed = QStringLiteral("Could not start the timer: could not reach the server");
        const QString session = QStringLiteral("Signed in for this run only: the keyring did not answer");
        QTest::newRow("nothing to say") << "" << "" << "" << "" << "";
        QTest::newRow("changes waiting") << "" << offline << "" << offline << "panel-offline-line.png";
        QTest::newRow("failed start") << failed << "" << "" << failed << "panel-failed-start-line.png";
        // Two texts at once check the precedence: the failure wins and the waiting changes are not
        // appended to it.
        QTest::newRow("failed start while changes wait") << failed << offline << "" << failed << "";
        QTest::newRow("session for this run only") << "" << "" << session << session << "panel-session-line.png";
        // Waiting changes come before the session text, so this row expects the offline line in
        // the muted colour.
        QTest::newRow("changes wait, session for this run only") << "" << offline << session << offline << "";
    }
    void quietLine()
    {
        QFETCH(QString, notice);
        QFETCH(QString, offline);
        QFETCH(QString, session);
        QFETCH(QString, shown);
        QFETCH(QString, screenshot);
        // All three are set in every row, including the empty ones, so the outcome depends on the
        // row alone.
        m_frame->setProperty("noticeLine", notice);
        m_frame->setProperty("offlineLine", offline);
        m_frame->setProperty("sessionLine", session);
        QQuickItem *line = child("statusLine");
        QVERIFY(line);
        QCOMPARE(line->isVisible(), !shown.isEmpty());
        QCOMPARE(line->property("text").toString(), shown);
        // A hidden line has no colour or position worth checking, so the row ends here.
        if (shown.isEmpty())
            return;
        const ThemeTokens tokens = m_view->store().theme();
        // Only a failed action is drawn in the danger colour. In "failed start while changes wait"
        // the notice is not empty, so danger is expected although an offline text is set too.
        const QColor expected = notice.isEmpty() ? tokens.textMuted : tokens.danger;
        QCOMPARE(line->property("color").value<QColor>(), expected);
        // The three items may have different parents, so their edges are compared in scene
        // coordinates.
        const QRectF area = line->mapRectToScene(QRectF(0, 0, line->width(), line->height()));
        // Only the right edge is used, so the real width matters and a height of 1 will do.
        const QRectF webApp = child("webApp")->mapRectToScene(QRectF(0, 0, child("webApp")->width(), 1));
        // Only the left edge is used, so a rectangle of one pixel is enough.
        const QRectF settings = child("settingsButton")->mapRectToScene(QRectF(0, 0, 1, 1));
        // Strict comparisons: a line that merely touches a neighbour fails as well.
        QVERIFY(area.left() > webApp.right());
        QVERIFY(area.right() < settings.left());
        // The fetched column named "screenshot" hides the method of the same name, hence the
        // explicit this.
        if (!screenshot.isEmpty())
            this->screenshot(screenshot);
    }

    // Both modes: every token-coloured surface follows the switch; screenshots of each.
    void modeSwitch()
    {
        // The view starts in light mode, so these checks give the starting point for the switch
        // below.
        const ThemeTokens &light = ThemeTokens::light();
        QCOMPARE(m_frame->property("color").value<QColor>(), light.panelBg);
        QCOMPARE(dayColour("dayRow2"), light.activeEntryBg);  // today
        QCOMPARE(dayColour("dayRow1"), light.hoverBg);        // selected
        QQuickItem *modeSwitch = child("modeSwitch");
        QCOMPARE(modeSwitch->property("toolTipText").toString(), "Switch to dark mode");
        screenshot("panel-frame-light.png");

        // The signal is declared in QML and has no C++ member to point to, so the spy takes its
        // signature as text. It must exist before the click, or the emission is missed.
        QSignalSpy toggled(m_frame, SIGNAL(toggleTheme()));
        click(modeSwitch);
        QCOMPARE(toggled.size(), 1);
        const ThemeTokens &dark = ThemeTokens::dark();
        // Shows that the signal went through the handler from init() and changed the store, not
        // just that it was sent.
        QCOMPARE(m_view->store().theme().mode, "dark");
        QCOMPARE(m_frame->property("color").value<QColor>(), dark.panelBg);
        QCOMPARE(modeSwitch->property("toolTipText").toString(), "Switch to light mode");
        // The rows' backgrounds may reach the dark colours later than the frame does, so they are
        // polled while events are processed.
        QVERIFY(QTest::qWaitFor([&] {
            return dayColour("dayRow2") == dark.activeEntryBg
                && dayColour("dayRow1") == dark.hoverBg;
        }));
        // Each try grabs a new image, so this checks pixels and not properties. The sample lies 20
        // pixels above the row's centre, so the row must be taller than 40. Window coordinates are
        // used as image pixels, which holds at a scale factor of 1.
        QVERIFY(QTest::qWaitFor([&] {  // the running row's highlight, drawn
            const QImage image = m_window->grabWindow();
            return image.pixelColor(centre(child("entryRow1")).x(), centre(child("entryRow1")).y() - 20)
                == dark.activeEntryBg;
        }));
        screenshot("panel-frame-dark.png");
    }

    // Double-click edit: Escape keeps the duration, Enter and leaving the field commit the text.
    void durationEditing()
    {
        // The two arguments are the entry's id and the text as typed.
        QSignalSpy edits(m_frame, SIGNAL(editDuration(QString, QString)));
        QQuickItem *row = child("entryRow0");
        QQuickItem *duration = find(row, "duration");
        QQuickItem *editor = find(row, "durationEditor");
        QVERIFY(duration && editor);

        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(duration));
        QVERIFY(editor->isVisible());
        QVERIFY(editor->hasActiveFocus());
        // The editor opens with hours and minutes, not the row's "1h 5m": 3900 seconds are 1 hour
        // and 300 seconds, thus 1:05.
        QCOMPARE(editor->property("text").toString(), "1:05");
        // The whole text is selected, so the first key typed replaces it. The exact texts expected
        // below depend on this.
        QCOMPARE(editor->property("selectedText").toString(), "1:05");
        type("9:99");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(!editor->isVisible());
        // Escape dropped "9:99" without a signal; hiding the editor must not count as leaving the
        // field.
        QCOMPARE(edits.size(), 0);

        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(duration));
        QVERIFY(editor->isVisible());
        // Spaces and 75 minutes go out unchanged: the view neither trims nor checks the text, so
        // that is left to whoever receives the signal.
        type(" 1:75 ");
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(!editor->isVisible());
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits.at(0), QVariantList({"e1", " 1:75 "}));

        // Leaving the field (a click on the header) commits too.
        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(duration));
        // Replaces the selected text, so "3" is committed and not "1:053".
        type("3");
        click(child("weekTotal"));
        QVERIFY(!editor->isVisible());
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits.at(1), QVariantList({"e1", "3"}));

        // The running row cannot be edited.
        QQuickItem *running = child("entryRow1");
        // The running row still has an editor item; it is expected to stay hidden, not to be
        // absent.
        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(find(running, "duration")));
        QVERIFY(!find(running, "durationEditor")->isVisible());
    }

    // Right click opens the menu; Escape and a click elsewhere close it; "Delete entry" deletes.
    void contextMenu()
    {
        QSignalSpy deletes(m_frame, SIGNAL(deleteEntry(QString)));
        QQuickItem *row = child("entryRow2");
        // The third row is e3, the id expected from the delete at the end.
        click(row, Qt::RightButton);
        QVERIFY(row->property("menuOpen").toBool());
        QVERIFY(menuItem() && menuItem()->isVisible());
        // Drawn above the list at the pointer, not clipped by it.
        QCOMPARE(menuItem()->window(), m_window);
        QTest::keyClick(m_window, Qt::Key_Escape);
        // Polled, as the menu may finish closing only after the key event has returned.
        QTRY_VERIFY(!row->property("menuOpen").toBool());

        click(row, Qt::RightButton);
        QVERIFY(row->property("menuOpen").toBool());
        click(child("weekLabel"));
        QTRY_VERIFY(!row->property("menuOpen").toBool());
        // Neither way of closing the menu may delete the entry.
        QCOMPARE(deletes.size(), 0);

        click(row, Qt::RightButton);
        QTRY_VERIFY(menuItem()->isVisible());
        // Moves the pointer without pressing, so that the highlight can be checked and pictured
        // before the click.
        QTest::mouseMove(m_window, centre(menuItem()));
        QTRY_COMPARE(menuItem()->property("backgroundColor").value<QColor>(), ThemeTokens::light().dangerBgSubtle);
        screenshot("entry-context-menu.png");
        click(menuItem());
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes.at(0).at(0).toString(), "e3");
        QTRY_VERIFY(!row->property("menuOpen").toBool());
    }

    // A refresh that reorders the rows moves each row with its entry: an open duration edit and an
    // open context menu stay open on the same entry.
    void rowsFollowTheirEntries()
    {
        QSignalSpy edits(m_frame, SIGNAL(editDuration(QString, QString)));
        QSignalSpy deletes(m_frame, SIGNAL(deleteEntry(QString)));
        // This pointer is kept across the updates below. If the list rebuilt its rows instead of
        // moving them, the open editor would be lost and the pointer would no longer be usable.
        QQuickItem *row = child("entryRow2");
        QCOMPARE(row->property("entryId").toString(), "e3");
        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(find(row, "duration")));
        QQuickItem *editor = find(row, "durationEditor");
        QVERIFY(editor->isVisible());
        // Typed but not yet committed, so the update arrives in the middle of an edit.
        type("2:10");

        QList<EntryRowModel> reordered = sampleRows();
        std::reverse(reordered.begin(), reordered.end());
        // Reversing moves whole entries, flags included: e3 carries isLast to the front, so the
        // flags are put right by position.
        reordered[0].isLast = false;
        reordered[2].isLast = true;
        m_view->entries().update(reordered);
        QTRY_COMPARE(row->property("index").toInt(), 0);  // the same row, now first
        QCOMPARE(row->property("entryId").toString(), "e3");
        QVERIFY(editor->isVisible());
        QVERIFY(editor->hasActiveFocus());
        // Position 2 now holds e1. Getting e3 in the signal shows that the edit is tied to the
        // entry and not to its old place.
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits.at(0), QVariantList({"e3", "2:10"}));

        QQuickItem *first = row;
        // Item names follow the position, so the same name now finds the row of e1.
        QQuickItem *last = child("entryRow2");
        QCOMPARE(last->property("entryId").toString(), "e1");
        click(last, Qt::RightButton);
        QVERIFY(last->property("menuOpen").toBool());
        // Back to e1, e2, e3 while the menu of e1 is open: its row moves from 2 to 0 and the row
        // of e3 from 0 to 2.
        m_view->entries().update(sampleRows());
        QTRY_COMPARE(last->property("index").toInt(), 0);
        QCOMPARE(first->property("index").toInt(), 2);
        QVERIFY(last->property("menuOpen").toBool());
        click(menuItem());
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes.at(0).at(0).toString(), "e1");
    }

    // Play presses go out with the row's id; the choice dialog's answers and its ways to close.
    void choiceDialog()
    {
        QSignalSpy plays(m_frame, SIGNAL(playPause(QString)));
        // Looked up inside the row, since the button's name alone does not say which entry is
        // meant.
        click(find(child("entryRow0"), "playPause"));
        QCOMPARE(plays.size(), 1);
        QCOMPARE(plays.at(0).at(0).toString(), "e1");

        QSignalSpy startsToday(m_frame, SIGNAL(startOnToday(QString)));
        QSignalSpy continues(m_frame, SIGNAL(continueHere(QString)));
        QQuickItem *dialog = child("choiceDialog");
        QVERIFY(!dialog->isVisible());

        // The property is the dialog's whole state: an entry id opens it, and an empty text means
        // closed. The answers carry this id.
        m_frame->setProperty("pendingChoice", "e3");
        QVERIFY(dialog->isVisible());
        QCOMPARE(child("choiceMessage")->property("text").toString(),
                 "This entry is from Tuesday. Where would you like to track time?");
        // Gives the event loop 50 ms before the picture is taken.
        QTest::qWait(50);
        screenshot("choice-dialog.png");
        click(child("choiceMessage"));  // inside the box: stays open
        QVERIFY(dialog->isVisible());
        click(child("option0"));
        QCOMPARE(startsToday.size(), 1);
        QCOMPARE(startsToday.at(0).at(0).toString(), "e3");
        // Answering clears the id, which is why each round below sets it again.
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
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 200));  // the dimmed area
        QVERIFY(!dialog->isVisible());
        // One answer from each option and none from Cancel or the dimmed area: 1 + 1 = 2.
        QCOMPARE(startsToday.size() + continues.size(), 2);
        // Still the single press from the start; answering the dialog sends no further playPause.
        QCOMPARE(plays.size(), 1);
    }

    // The totals block flips between the selected day and the week, with its tooltip and size.
    void totalsBlock()
    {
        QQuickItem *sidebar = child("weekSidebar");
        QQuickItem *hours = child("totalsHours");
        QCOMPARE(child("totalsCaption")->property("text").toString(), "TODAY");
        QCOMPARE(hours->property("text").toString(), "4h 0m");
        QCOMPARE(child("totalsMoney")->property("text").toString(), "$320.00");
        QCOMPARE(hours->property("font").value<QFont>().pixelSize(), 18);  // "320.00": 6 characters
        // The tooltip names what the next click shows, not what is shown now.
        QCOMPARE(sidebar->property("totalsToolTip").toString(), "Click to show this week");

        click(child("totals"));
        QCOMPARE(child("totalsCaption")->property("text").toString(), "WEEK");
        QCOMPARE(hours->property("text").toString(), "18h 40m");
        QCOMPARE(child("totalsMoney")->property("text").toString(), "$1,234.50");
        QCOMPARE(hours->property("font").value<QFont>().pixelSize(), 16);  // "1234.50": 7 characters
        QCOMPARE(sidebar->property("totalsToolTip").toString(), "Click to show today");

        // A second click returns to the day, so the block has just these two states.
        click(child("totals"));
        QCOMPARE(child("totalsCaption")->property("text").toString(), "TODAY");
    }

    // An empty day shows the two hint lines; the loading frame is as high as its content.
    void emptyDayAndLoadingFrame()
    {
        m_view->entries().update({});
        QTRY_VERIFY(child("emptyState")->isVisible());
        // The rows are gone from the tree, not merely hidden.
        QVERIFY(!child("entryRow0"));
        screenshot("panel-frame-empty-day.png");

        // Uses the view's engine, so the inline QML is resolved by the same engine as the frame.
        QQmlComponent component(m_view->engine());
        component.setData("import Tallyfern.Panel\nimport Tallyfern.Ui\n"
                          "LoadingFrame { theme: Themes.dark }", QUrl(QStringLiteral("qrc:/test/Loading.qml")));
        // create() hands the object to the caller and returns null on failure. Declared after the
        // component, the object is destroyed before it.
        std::unique_ptr<QObject> loading(component.create());
        QVERIFY2(loading, qPrintable(component.errorString()));
        auto *frame = qobject_cast<QQuickItem *>(loading.get());
        QCOMPARE(frame->width(), 660.0);
        // 13 * 1.5 is 19.5, which rounds to 20, so the expected height is 180.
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
        // The signal carries the index counted from 0, so Friday sends 4.
        click(child("dayRow4"));
        click(child("addButton"));
        click(child("webApp"));
        click(child("signOut"));
        QCOMPARE(previous.size(), 1);
        QCOMPARE(next.size(), 1);
        QCOMPARE(days.size(), 1);
        QCOMPARE(days.at(0).at(0).toInt(), 4);
        QVERIFY(m_frame->property("formOpen").toBool());
        QCOMPARE(webApp.size(), 1);
        QCOMPARE(signOut.size(), 1);
        // Checked before the click below, so that the true value can only come from the settings
        // button.
        QVERIFY(!m_frame->property("settingsOpen").toBool());
        click(child("settingsButton"));
        QVERIFY(m_frame->property("settingsOpen").toBool());

        // While the start-up load runs the sidebar stays and the content area reads "Loading...".
        m_frame->setProperty("loading", true);
        // Loading hides the day list but leaves the week sidebar in place.
        QVERIFY(child("contentLoading")->isVisible());
        QVERIFY(!child("dayList")->isVisible());
        QVERIFY(child("weekSidebar")->isVisible());
    }
};

// Windows need a GUI application object, which this macro creates. The moc include after it is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPanelViews)
#include "test_panel_views.moc"
