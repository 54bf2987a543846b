// The panel frame driven by the keyboard alone, offscreen: where the focus starts, the Tab chain in
// reading order with a visible ring, the sidebar's and the rows' keys, overlays that keep Tab inside
// and give the focus back, and the form taking and returning it. Screenshots of the focus ring in
// both modes go to screenshots/.

#include "panel_frame_window.h"
#include "typefaces.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Tallyfern_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PrefsPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PanelPlugin)

using namespace tallyfern;
using tallyfern::test::PanelFrameWindow;

namespace {

// Three entries of the selected Tuesday, the second one running.
QList<EntryRowModel> sampleRows()
{
    return {
        {"e1", "Website redesign", "Acme Corp", 3900, "1h 5m", "$86.67", false, false, "#735b85"},
        {"e2", "Quarterly report", "Northwind", 8100, "2h 15m", "$180.00", true, false, "#D4940B"},
        {"e3", "Support", "Globex", 2400, "40m", "$53.33", false, true, "#957aa6"},
    };
}

}  // namespace

class TestPanelKeyboard : public QObject {
    Q_OBJECT

    std::unique_ptr<PanelFrameWindow> m_view;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_frame = nullptr;

    QQuickItem *child(const QString &name) { return m_view->item(name); }
    QQuickItem *focused() { return m_window->activeFocusItem(); }
    QString focusedName()
    {
        QQuickItem *item = focused();
        return item ? item->objectName() : QStringLiteral("(nothing)");
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window, Qt::Key(key), modifiers);
    }
    // The item's focus ring is drawn: shown, and outlined in the theme's ring colour.
    bool ringShown(QQuickItem *item)
    {
        for (QQuickItem *child : item->childItems()) {
            if (!child->property("shown").isValid())
                continue;
            const auto *border = child->property("border").value<QObject *>();
            return child->isVisible() && border
                && border->property("color").value<QColor>() == m_view->store().theme().focusRing;
        }
        return false;
    }
    // Tabs through `names` from the current focus, each one focused in turn with its ring shown.
    void walk(const QStringList &names, int key = Qt::Key_Tab)
    {
        for (const QString &name : names) {
            this->key(key);
            QCOMPARE(focusedName(), name);
            QVERIFY2(ringShown(focused()), qPrintable("no focus ring on " + name));
        }
    }

private slots:
    void initTestCase() { QVERIFY(Typefaces::load()); }

    void init()
    {
        m_view = std::make_unique<PanelFrameWindow>();
        m_view->entries().update(sampleRows());
        test::PanelFrameSetup setup;
        setup.frame = {{"onToggleTheme", "window.store.toggle()"}, {"idleMinutesLabel", "\"25 minutes\""}};
        const QString error = m_view->open(setup, PanelFrameWindow::sampleWeek(), PanelFrameWindow::sampleDay());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_view->window();
        m_frame = m_view->frame();
    }
    void cleanup() { m_view.reset(); }

    // The panel opens on the selected day, without a ring until the keyboard is used; Tab walks
    // every control in reading order and comes round again, Shift+Tab walks it backwards.
    void tabChain()
    {
        QCOMPARE(focusedName(), "dayRow1");
        QVERIFY(!ringShown(focused()));
        const QStringList forwards{"totals",   "addButton",      "entryRow0", "webApp",   "modeSwitch",
                                   "settingsButton", "signOut", "previousWeek", "nextWeek", "dayRow1"};
        walk(forwards);
        QStringList backwards = forwards.mid(0, forwards.size() - 1);
        std::reverse(backwards.begin(), backwards.end());
        walk(backwards, Qt::Key_Backtab);
    }

    // Return, Enter and Space press a focused button.
    void buttonKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void buttonKeys()
    {
        QFETCH(int, key);
        QSignalSpy next(m_frame, SIGNAL(nextWeek()));
        QSignalSpy toggled(m_frame, SIGNAL(toggleTheme()));
        child("nextWeek")->forceActiveFocus(Qt::TabFocusReason);
        this->key(key);
        QCOMPARE(next.size(), 1);
        child("modeSwitch")->forceActiveFocus(Qt::TabFocusReason);
        this->key(key);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(m_view->store().theme().mode, "dark");
    }

    // Up and Down move between the days without selecting; Return, Enter or Space selects. The
    // day the focus last was on is the one Tab comes back to.
    void sidebarDays()
    {
        QSignalSpy days(m_frame, SIGNAL(dayClicked(int)));
        key(Qt::Key_Down);
        QCOMPARE(focusedName(), "dayRow2");
        QVERIFY(ringShown(focused()));
        key(Qt::Key_Up);
        key(Qt::Key_Up);
        key(Qt::Key_Up);  // stays on Monday
        QCOMPARE(focusedName(), "dayRow0");
        QCOMPARE(days.size(), 0);
        key(Qt::Key_Return);
        QCOMPARE(days.size(), 1);
        QCOMPARE(days.at(0).at(0).toInt(), 0);
        for (int i = 0; i < 8; ++i)
            key(Qt::Key_Down);
        QCOMPARE(focusedName(), "dayRow6");
        key(Qt::Key_Space);
        QCOMPARE(days.at(1).at(0).toInt(), 6);
        key(Qt::Key_Tab);
        key(Qt::Key_Backtab);
        QCOMPARE(focusedName(), "dayRow6");

        // The totals block flips between the day and the week.
        key(Qt::Key_Tab);
        QCOMPARE(focusedName(), "totals");
        key(Qt::Key_Return);
        QCOMPARE(child("totalsCaption")->property("text").toString(), "WEEK");
        screenshot("focus-ring-totals-light.png");
    }

    // A row: Up and Down move between rows, Space, Return and Enter play or pause it, F2 edits
    // its duration (Return commits, and does not play), the Menu key, Shift+F10 and Delete open
    // its menu with "Delete entry" focused.
    void rowKeys()
    {
        QSignalSpy plays(m_frame, SIGNAL(playPause(QString)));
        QSignalSpy edits(m_frame, SIGNAL(editDuration(QString, QString)));
        child("entryRow0")->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Down);
        QCOMPARE(focusedName(), "entryRow1");
        key(Qt::Key_Space);
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        key(Qt::Key_Enter);
        QCOMPARE(plays.size(), 3);
        QCOMPARE(plays.at(0).at(0).toString(), "e2");
        QCOMPARE(plays.at(1).at(0).toString(), "e3");

        key(Qt::Key_F2);
        QQuickItem *editor = PanelFrameWindow::find(child("entryRow2"), "durationEditor");
        QVERIFY(editor->hasActiveFocus());
        QCOMPARE(editor->property("selectedText").toString(), "0:40");
        for (const char c : std::string_view("1:15"))
            QTest::keyClick(m_window, c);
        key(Qt::Key_Return);
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits.at(0), QVariantList({"e3", "1:15"}));
        QCOMPARE(plays.size(), 3);
        QCOMPARE(focusedName(), "entryRow2");

        // Escape leaves the edit on the row, with nothing saved.
        key(Qt::Key_F2);
        for (const char c : std::string_view("9"))
            QTest::keyClick(m_window, c);
        key(Qt::Key_Escape);
        QCOMPARE(focusedName(), "entryRow2");
        QCOMPARE(edits.size(), 1);

        // The running row cannot be edited.
        key(Qt::Key_Up);
        key(Qt::Key_F2);
        QCOMPARE(focusedName(), "entryRow1");
    }

    void rowMenu_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
        QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier);
    }
    void rowMenu()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QSignalSpy deletes(m_frame, SIGNAL(deleteEntry(QString)));
        QQuickItem *row = child("entryRow2");
        row->forceActiveFocus(Qt::TabFocusReason);
        this->key(key, Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(row->property("menuOpen").toBool());
        QCOMPARE(focusedName(), "deleteEntry");
        // Escape closes it and the row has the focus again; nothing deleted.
        this->key(Qt::Key_Escape);
        QTRY_VERIFY(!row->property("menuOpen").toBool());
        QCOMPARE(focusedName(), "entryRow2");
        QCOMPARE(deletes.size(), 0);

        this->key(key, Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(row->property("menuOpen").toBool());
        // Kept inside the panel, whose right edge is the window's.
        QQuickItem *item = child("deleteEntry");
        const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QVERIFY2(area.right() <= m_window->width(), qPrintable(QString::number(area.right())));
        this->key(Qt::Key_Return);
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes.at(0).at(0).toString(), "e3");
    }

    // The row whose entry leaves the list hands the focus to the row now in its place, and the
    // last row leaving hands it to the plus button.
    void focusAfterRemoval()
    {
        child("entryRow2")->forceActiveFocus(Qt::TabFocusReason);
        m_view->entries().update(sampleRows().mid(0, 2));
        QTRY_COMPARE(focusedName(), "entryRow1");
        m_view->entries().update({});
        QTRY_COMPARE(focusedName(), "addButton");
    }

    // The choice dialog and the idle prompt take the focus, keep Tab among their buttons, and
    // give it back to the control that had it.
    void overlays_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("openValue");
        QTest::addColumn<QVariant>("closedValue");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("choice dialog") << "pendingChoice" << QVariant("e1") << QVariant("")
                                       << QStringList{"option0", "option1", "cancelButton"};
        QTest::newRow("idle prompt") << "idleDetected" << QVariant(true) << QVariant(false)
                                     << QStringList{"keepIdle", "discardIdle", "stopAtIdle"};
    }
    void overlays()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, openValue);
        QFETCH(QVariant, closedValue);
        QFETCH(QStringList, buttons);
        child("entryRow0")->forceActiveFocus(Qt::TabFocusReason);
        m_frame->setProperty(qPrintable(property), openValue);
        QTRY_COMPARE(focusedName(), buttons.first());
        walk(buttons.mid(1) + buttons + buttons.mid(0, 1));
        walk(QStringList{buttons.last()}, Qt::Key_Backtab);
        m_frame->setProperty(qPrintable(property), closedValue);
        QTRY_COMPARE(focusedName(), "entryRow0");
    }

    // Cancel pressed from the keyboard closes the dialog without an answer.
    void choiceCancelByKeyboard()
    {
        QSignalSpy starts(m_frame, SIGNAL(startOnToday(QString)));
        QSignalSpy continues(m_frame, SIGNAL(continueHere(QString)));
        child("entryRow0")->forceActiveFocus(Qt::TabFocusReason);
        m_frame->setProperty("pendingChoice", "e1");
        QTRY_COMPARE(focusedName(), "option0");
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        QCOMPARE(focusedName(), "cancelButton");
        key(Qt::Key_Return);
        QCOMPARE(m_frame->property("pendingChoice").toString(), "");
        QCOMPARE(starts.size() + continues.size(), 0);
        QTRY_COMPARE(focusedName(), "entryRow0");
    }

    // The plus button opens the form on its first field; closing it hands the focus back to the
    // plus button. Tab walks the form's fields and leaves it at the footer: the submit button is
    // disabled without projects, and skipped.
    void form()
    {
        child("addButton")->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Return);
        QTRY_COMPARE(focusedName(), "entryClient");
        walk({"entryProject", "durationField", "webApp"});
        key(Qt::Key_Backtab);
        key(Qt::Key_Backtab);
        key(Qt::Key_Backtab);
        key(Qt::Key_Backtab);
        QCOMPARE(focusedName(), "closeForm");
        key(Qt::Key_Return);
        QTRY_COMPARE(focusedName(), "addButton");
    }

    // What assistive tools are told: the role each control declares (Qt Quick Controls would put
    // its own back), and the content under an open overlay disabled and not focusable.
    void accessibleRoles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::newRow("sidebar day") << "dayRow1" << int(QAccessible::ListItem);
        QTest::newRow("entry row") << "entryRow0" << int(QAccessible::ListItem);
        QTest::newRow("totals") << "totals" << int(QAccessible::Button);
    }
    void accessibleRoles()
    {
        QFETCH(QString, name);
        QFETCH(int, role);
        QAccessibleInterface *item = QAccessible::queryAccessibleInterface(child(name));
        QVERIFY(item);
        QCOMPARE(int(item->role()), role);
        QVERIFY(!item->state().disabled);
        QVERIFY(item->state().focusable);
        m_frame->setProperty("pendingChoice", "e1");
        QTRY_COMPARE(focusedName(), "option0");
        QVERIFY(item->state().disabled);
        QVERIFY(!item->state().focusable);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    // The ring on a sidebar day and on a row, in both modes.
    void screenshots()
    {
        QFETCH(QString, mode);
        if (m_view->store().theme().mode != mode)
            m_view->store().toggle();
        QTest::qWait(200);  // the colours' fade
        key(Qt::Key_Down);
        QVERIFY(ringShown(focused()));
        screenshot("focus-ring-day-" + mode + ".png");
        child("entryRow0")->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(ringShown(focused()));
        screenshot("focus-ring-row-" + mode + ".png");
    }

private:
    void screenshot(const QString &name) { QVERIFY(m_view->screenshot(name)); }
};

QTEST_MAIN(TestPanelKeyboard)
#include "test_panel_keyboard.moc"
