// The new-entry form inside the panel frame, offscreen with sample lists, driven like a user: the
// duration field's rewrite, a client without projects, the calendar and the colour choice, the
// submits and a failed write opening the form again. Screenshots of both modes, light and dark,
// go to screenshots/ beside the panel's others.

#include "panel_frame_window.h"
#include "theme_tokens.h"
#include "typefaces.h"

#include <QJSValue>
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

// A JavaScript object handed out of QML, as a map.
QVariantMap asMap(const QVariant &value)
{
    return value.canConvert<QJSValue>() ? value.value<QJSValue>().toVariant().toMap() : value.toMap();
}

}  // namespace

class TestNewEntryForm : public QObject {
    Q_OBJECT

    std::unique_ptr<PanelFrameWindow> m_view;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_frame = nullptr;

    QQuickItem *child(const QString &name) { return m_view->visibleItem(name); }
    QQuickItem *form() { return child("newEntryForm"); }
    QString text(const QString &name) { return child(name)->property("text").toString(); }
    QString shown(const QString &list) { return child(list)->property("displayText").toString(); }
    void click(const QString &name) { QVERIFY2((*m_view).clickVisible(name), qPrintable(name)); }
    void retype(const QString &field, const QString &typed)
    {
        QVERIFY2((*m_view).retypeVisible(field, typed), qPrintable(field));
    }
    void choose(const QString &list, int index) { QVERIFY2(m_view->choose(list, index), qPrintable(list)); }
    void screenshot(const QString &name) { QVERIFY(m_view->screenshot(name)); }
    void openForm()
    {
        click("addButton");
        QVERIFY(form());
    }

private slots:
    void initTestCase() { QVERIFY(Typefaces::load()); }

    // Projects newest first; "Northwind" has none.
    void init()
    {
        m_view = std::make_unique<PanelFrameWindow>();
        test::PanelFrameSetup setup;
        setup.frame = {{"projects", R"([
            { id: "p-int", name: "Internal tools", clientName: "" },
            { id: "p-mob", name: "Mobile app", clientName: "Birch & Co" },
            { id: "p-web", name: "Website redesign", clientName: "Acme Studio" },
            { id: "p-shop", name: "Shop", clientName: "Acme Studio" }
        ])"},
                       {"clients", R"([
            { id: "c-acme", name: "Acme Studio" },
            { id: "c-birch", name: "Birch & Co" },
            { id: "c-north", name: "Northwind" }
        ])"},
                       {"defaultRate", "85"}};
        DayFigures day;
        day.dayLabel = QStringLiteral("Tuesday");
        day.dateLabel = QStringLiteral("Mar 3");
        day.entryCountText = QStringLiteral("0 entries");
        const QString error = m_view->open(setup, WeekFigures{}, day);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_view->window();
        m_frame = m_view->frame();
    }
    void cleanup() { m_view.reset(); }

    // Both modes in both colour modes, in the theme's colours; the chosen segment is filled.
    void looks_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void looks()
    {
        QFETCH(QString, mode);
        if (mode == "dark")
            m_view->store().toggle();
        const ThemeTokens &theme = *ThemeTokens::forMode(mode);
        openForm();
        QCOMPARE(child("mode0")->property("backgroundColor").value<QColor>(), theme.accentStrong);
        QCOMPARE(child("mode0")->property("textColor").value<QColor>(), theme.textInverse);
        QCOMPARE(child("submit")->property("backgroundColor").value<QColor>(), theme.accentStrong);
        QCOMPARE(text("submit"), QStringLiteral("Add time entry"));
        QTest::qWait(200);  // the segments' fade
        screenshot("new-entry-form-" + mode + ".png");

        click("mode1");
        QTRY_COMPARE(child("mode1")->property("backgroundColor").value<QColor>(), theme.accentStrong);
        QTRY_COMPARE(child("mode0")->property("textColor").value<QColor>(), theme.textMuted);
        QCOMPARE(text("submit"), QStringLiteral("Create & start timer"));
        QCOMPARE(child("billableBox")->property("color").value<QColor>(), theme.accent);
        QCOMPARE(child("clientDot")->property("color").value<QColor>(), QColor("#735b85"));
        QTest::qWait(200);
        screenshot("new-project-form-" + mode + ".png");

        // The calendar follows the mode too.
        click("dueDate");
        QTRY_VERIFY(child("monthGrid"));
        QTest::qWait(100);
        screenshot("new-project-calendar-" + mode + ".png");
    }

    // The duration is rewritten when the field loses focus.
    void durationRewrite_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("minutes") << "90" << "1:30";
        QTest::newRow("one-digit minutes") << "1:5" << "1:05";
        QTest::newRow("minutes above 59") << "2:99" << "2:59";
        QTest::newRow("empty") << "" << "0:00";
    }
    void durationRewrite()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        openForm();
        QCOMPARE(text("durationField"), QStringLiteral("0:00"));
        retype("durationField", typed);
        QCOMPARE(text("durationField"), typed);
        click("weekTotal");
        QCOMPARE(text("durationField"), shown);
    }

    // A client without projects shows the disabled line, keeps the project and cannot add; the
    // next client with projects chooses its first.
    void clientWithoutProjects()
    {
        QSignalSpy adds(m_frame, SIGNAL(addEntry(QString, int, int, QVariant)));
        openForm();
        QCOMPARE(shown("entryClient"), QStringLiteral("Acme Studio"));
        QCOMPARE(shown("entryProject"), QStringLiteral("Website redesign"));
        choose("entryProject", 1);
        QCOMPARE(shown("entryProject"), QStringLiteral("Shop"));

        choose("entryClient", 2);
        QCOMPARE(shown("entryProject"), QStringLiteral("No projects for this client"));
        QCOMPARE(form()->property("projectId").toString(), QStringLiteral("p-shop"));
        QVERIFY(!child("submit")->isEnabled());
        click("entryProject");
        QTRY_VERIFY(child("entryProjectChoice0"));
        QVERIFY(!child("entryProjectChoice0")->isEnabled());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!child("entryProjectChoice0"));
        click("submit");
        QCOMPARE(adds.size(), 0);

        choose("entryClient", 1);
        QCOMPARE(shown("entryProject"), QStringLiteral("Mobile app"));
        QVERIFY(child("submit")->isEnabled());
    }

    // The submits hand on what was typed, and the frame closes the form at once.
    void submits()
    {
        QSignalSpy adds(m_frame, SIGNAL(addEntry(QString, int, int, QVariant)));
        QSignalSpy creates(m_frame, SIGNAL(createProject(QVariant, QVariant)));
        openForm();
        retype("durationField", "90");
        click("submit");
        QVERIFY(!form());
        QCOMPARE(adds.size(), 1);
        QCOMPARE(adds.at(0).mid(0, 3), (QVariantList{"p-web", 1, 30}));

        openForm();
        QCOMPARE(text("durationField"), QStringLiteral("0:00"));  // a new form starts afresh
        click("mode1");
        retype("projectName", "  Mobile App v2 ");
        retype("notes", " Phase one ");
        click("submit");
        QVERIFY(!form());
        QCOMPARE(creates.size(), 1);
        QCOMPARE(asMap(creates.at(0).at(0)),
                 (QVariantMap{{"name", "Mobile App v2"}, {"clientId", "c-acme"}, {"billable", true},
                              {"rate", "85"}, {"budgetHours", ""}, {"dueDate", ""}, {"priority", "P3"},
                              {"progress", "not_started"}, {"color", "#735b85"}, {"notes", "Phase one"}}));
    }

    // A field reached from the keyboard has its text selected, so that what is typed replaces it:
    // typed onto the duration's "0:00", 0:45 would read "0:000:45" and add 0 seconds.
    void keyboardTypesOver_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariantList>("added");  // what Return then adds; nothing in the project mode
        QTest::newRow("duration by Tab") << "mode0" << "entryProject" << int(Qt::Key_Tab) << "durationField"
                                         << "0:45" << QVariantList{"p-web", 0, 45};
        QTest::newRow("duration by Shift+Tab") << "mode0" << "submit" << int(Qt::Key_Backtab) << "durationField"
                                               << "1:15" << QVariantList{"p-web", 1, 15};
        QTest::newRow("rate by Tab") << "mode1" << "billable" << int(Qt::Key_Tab) << "rate" << "120"
                                     << QVariantList{};
    }
    void keyboardTypesOver()
    {
        QFETCH(QString, mode);
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QVariantList, added);
        QSignalSpy adds(m_frame, SIGNAL(addEntry(QString, int, int, QVariant)));
        openForm();
        click(mode);
        child(from)->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key(key));
        QCOMPARE(m_window->activeFocusItem()->objectName(), field);
        for (const QChar c : typed)
            QTest::keyClick(m_window, c.toLatin1());
        QCOMPARE(text(field), typed);
        if (added.isEmpty())
            return;
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(adds.size(), 1);
        QCOMPARE(adds.at(0).mid(0, 3), added);
    }

    // A failed write opens the form again as it was, with the reason; one that fails while the
    // form is open waits until it closes.
    void failureReopens()
    {
        QSignalSpy creates(m_frame, SIGNAL(createProject(QVariant, QVariant)));
        QSignalSpy adds(m_frame, SIGNAL(addEntry(QString, int, int, QVariant)));
        openForm();
        retype("durationField", "2:45");
        click("mode1");
        retype("projectName", "Too dear");
        click("swatch4");
        click("submit");
        QVERIFY(!form());
        QMetaObject::invokeMethod(m_frame, "formFailed", Q_ARG(QVariant, creates.at(0).at(1)),
                                  Q_ARG(QVariant, "Could not create the project: numeric field overflow"));
        QVERIFY(form());
        QCOMPARE(text("formFailure"), QStringLiteral("Could not create the project: numeric field overflow"));
        QCOMPARE(text("projectName"), QStringLiteral("Too dear"));
        QCOMPARE(form()->property("projectColor").toString(), QStringLiteral("#453c4d"));
        click("mode0");
        QCOMPARE(text("durationField"), QStringLiteral("2:45"));
        screenshot("new-entry-form-failure.png");

        click("submit");
        QCOMPARE(adds.size(), 1);
        openForm();
        retype("durationField", "3:00");
        QMetaObject::invokeMethod(m_frame, "formFailed", Q_ARG(QVariant, adds.at(0).at(3)),
                                  Q_ARG(QVariant, "Could not add the entry: no answer"));
        QCOMPARE(text("durationField"), QStringLiteral("3:00"));  // what is being typed stays
        QVERIFY(!child("formFailure"));
        click("closeForm");
        QVERIFY(form());
        QCOMPARE(text("formFailure"), QStringLiteral("Could not add the entry: no answer"));
        QCOMPARE(text("durationField"), QStringLiteral("2:45"));
        click("closeForm");
        QVERIFY(!form());
        QVERIFY(child("dayList"));
    }

    // Due date: a day of the calendar sets it, the calendar opens on its month, "Clear" empties it.
    void dueDate()
    {
        openForm();
        click("mode1");
        QCOMPARE(text("dueDate"), QString());
        click("dueDate");
        QTRY_VERIFY(child("monthGrid"));
        const QString title = text("monthTitle");
        click("nextMonth");
        click("nextMonth");
        QVERIFY(text("monthTitle") != title);
        const int year = child("monthGrid")->property("year").toInt();
        const int month = child("monthGrid")->property("month").toInt() + 1;
        const QString picked = QDate(year, month, 28).toString(Qt::ISODate);
        click("day-" + picked);
        QTRY_VERIFY(!child("monthGrid"));
        QCOMPARE(child("dueDate")->property("value").toString(), picked);

        click("dueDate");
        QTRY_VERIFY(child("monthGrid"));
        QCOMPARE(child("monthGrid")->property("month").toInt() + 1, month);
        click("clearDate");
        QTRY_VERIFY(!child("monthGrid"));
        QCOMPARE(child("dueDate")->property("value").toString(), QString());
    }

    // Colour: the tile's rainbow face while a palette colour is chosen; the picker's colour and
    // outline once a colour is picked there.
    void colourChoice()
    {
        openForm();
        click("mode1");
        QVERIFY(child("rainbow"));  // the tile's face while a palette colour is chosen
        m_view->reveal(child("customColor"));
        QTest::qWait(200);  // the segments' fade
        screenshot("new-project-colours.png");
        click("swatch6");
        QCOMPARE(form()->property("projectColor").toString(), QStringLiteral("#d4940b"));
        QCOMPARE(form()->property("pickerColor").toString(), QStringLiteral("#d4940b"));

        // The picker opens inside the panel, which grows to 600 while it is open.
        m_window->resize(660, 600);
        m_frame->setHeight(600);
        QObject *picker = m_window->findChild<QObject *>("colorPicker");
        QVERIFY(picker);
        click("customColor");
        QTRY_VERIFY(picker->property("visible").toBool());
        QVERIFY(m_frame->property("colorPickerOpen").toBool());
        QTest::qWait(200);
        screenshot("new-project-color-picker.png");
        // The square is drawn by every renderer: white at the top left, the hue at the top right,
        // black along the bottom.
        {
            QQuickItem *square = m_view->item("colorSquare");
            QVERIFY(square);
            const QImage image = m_window->grabWindow();
            auto at = [&](qreal x, qreal y) {
                return image.pixelColor(square->mapToScene(QPointF(x, y)).toPoint());
            };
            const QColor topLeft = at(3, 3);
            const QColor topRight = at(square->width() - 3, 3);
            const QColor bottom = at(square->width() / 2, square->height() - 2);
            QVERIFY2(topLeft.lightness() > 235, qPrintable(topLeft.name()));
            QVERIFY2(topRight.hsvHue() >= 35 && topRight.hsvHue() <= 45 && topRight.hsvSaturation() > 220,
                     qPrintable(topRight.name()));  // #d4940b's hue, about 40 degrees
            QVERIFY2(bottom.lightness() < 20, qPrintable(bottom.name()));
        }
        picker->setProperty("selectedColor", QColor("#1E90FF"));
        QMetaObject::invokeMethod(picker, "accept");
        QTRY_VERIFY(!m_frame->property("colorPickerOpen").toBool());
        QCOMPARE(form()->property("projectColor").toString(), QStringLiteral("#1e90ff"));
        QCOMPARE(form()->property("pickerColor").toString(), QStringLiteral("#1e90ff"));
        QVERIFY(!child("rainbow"));
        screenshot("new-project-picked-colour.png");
    }

    // At the panel's usual height the three fields of a time entry show in full, unscrolled.
    void entryFieldsFitAtUsualHeight()
    {
        QCOMPARE(m_window->height(), 395);
        openForm();
        QQuickItem *fields = child("fieldArea");
        QQuickItem *duration = child("durationField");
        const QRectF area = duration->mapRectToItem(fields, QRectF(0, 0, duration->width(), duration->height()));
        QCOMPARE(fields->property("contentY").toReal(), 0.0);
        QVERIFY2(area.bottom() <= fields->height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(area.bottom()).arg(fields->height())));
    }

    // By keyboard alone: the switch's segments by arrows, Tab through every field in order, each
    // one scrolled into view; Space flips billable, the arrows walk the swatches and the calendar's
    // days, Tab leaves the notes without typing a tab; each mode keeps its own scroll position.
    void keyboard()
    {
        openForm();
        QQuickItem *fields = child("fieldArea");
        auto focusedName = [&] { return m_window->activeFocusItem() ? m_window->activeFocusItem()->objectName() : QString(); };
        auto key = [&](Qt::Key key) { QTest::keyClick(m_window, key); };
        auto inView = [&] {
            QQuickItem *item = m_window->activeFocusItem();
            const QRectF area = item->mapRectToItem(fields, QRectF(0, 0, item->width(), item->height()));
            return area.top() >= -0.5 && area.bottom() <= fields->height() + 0.5;
        };
        QCOMPARE(focusedName(), "entryClient");
        key(Qt::Key_Backtab);
        key(Qt::Key_Backtab);
        QCOMPARE(focusedName(), "mode0");
        key(Qt::Key_Right);
        QCOMPARE(form()->property("mode").toString(), "project");
        QCOMPARE(focusedName(), "mode1");
        QVERIFY(child("mode1")->property("activeFocusOnTab").toBool());
        QVERIFY(!child("mode0")->property("activeFocusOnTab").toBool());

        const QStringList order{"closeForm", "projectName", "projectClient", "billable", "rate", "budget",
                                "dueDate", "status", "swatch1", "customColor", "notes", "submit"};
        for (const QString &name : order) {
            key(Qt::Key_Tab);
            QCOMPARE(focusedName(), name);
            if (fields->isAncestorOf(m_window->activeFocusItem()))
                QVERIFY2(inView(), qPrintable(name + " is out of view"));
            if (name == "projectName")  // a name, so that the submit button takes the focus too
                QTest::keyClick(m_window, 'X');
        }
        // Back to the fields, each one doing its part.
        const bool billable = form()->property("billable").toBool();
        child("billable")->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        QCOMPARE(form()->property("billable").toBool(), !billable);
        key(Qt::Key_Return);
        QCOMPARE(form()->property("billable").toBool(), billable);

        child("dueDate")->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Return);
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QTRY_COMPARE(focusedName(), "day-" + today);
        key(Qt::Key_Down);
        key(Qt::Key_Right);
        key(Qt::Key_Left);
        key(Qt::Key_Left);
        const QString sixDaysOn = QDate::currentDate().addDays(6).toString(Qt::ISODate);
        QTRY_COMPARE(focusedName(), "day-" + sixDaysOn);
        key(Qt::Key_Return);
        QTRY_VERIFY(!child("monthGrid"));
        QCOMPARE(form()->property("dueDate").toString(), sixDaysOn);
        QCOMPARE(focusedName(), "dueDate");

        child("swatch1")->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        QCOMPARE(focusedName(), "swatch3");
        key(Qt::Key_Space);
        QCOMPARE(form()->property("projectColor").toString(), QStringLiteral("#c4b1cf"));
        QTest::qWait(200);  // the segments' fade
        screenshot("new-project-swatch-focus.png");
        for (int i = 0; i < 6; ++i)
            key(Qt::Key_Right);
        QCOMPARE(focusedName(), "customColor");

        // The picker: it takes the focus, a hex typed in it is chosen, and the tile has the focus
        // again.
        m_window->resize(660, 600);
        m_frame->setHeight(600);
        key(Qt::Key_Return);
        QTRY_COMPARE(focusedName(), "colorSquare");
        key(Qt::Key_Tab);
        QCOMPARE(focusedName(), "hueStrip");
        key(Qt::Key_Tab);
        QCOMPARE(focusedName(), "colorHex");
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        for (const char c : std::string_view("1E90FF"))
            QTest::keyClick(m_window, c);
        key(Qt::Key_Tab);
        QCOMPARE(focusedName(), "cancelColor");
        key(Qt::Key_Tab);
        QCOMPARE(focusedName(), "chooseColor");
        key(Qt::Key_Tab);
        QCOMPARE(focusedName(), "colorSquare");  // Tab stays in the picker
        key(Qt::Key_Backtab);
        key(Qt::Key_Return);
        QTRY_VERIFY(!m_frame->property("colorPickerOpen").toBool());
        QCOMPARE(form()->property("projectColor").toString(), QStringLiteral("#1e90ff"));
        QTRY_COMPARE(focusedName(), "customColor");

        child("notes")->forceActiveFocus(Qt::TabFocusReason);
        for (const char c : std::string_view("ab"))
            QTest::keyClick(m_window, c);
        key(Qt::Key_Tab);
        QCOMPARE(focusedName(), "submit");
        QCOMPARE(form()->property("notes").toString(), "ab");
        key(Qt::Key_Backtab);
        QCOMPARE(focusedName(), "notes");
        QVERIFY(inView());
        screenshot("new-project-notes-focus.png");

        // The entry mode has its own scroll position, and the project mode gets its own back.
        const qreal projectY = fields->property("contentY").toReal();
        QVERIFY(projectY > 0);
        click("mode0");
        QCOMPARE(fields->property("contentY").toReal(), 0.0);
        click("mode1");
        QCOMPARE(fields->property("contentY").toReal(), projectY);
    }
};

QTEST_MAIN(TestNewEntryForm)
#include "test_new_entry_form.moc"
