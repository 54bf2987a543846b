// The idle prompt over the panel frame, offscreen: only its three buttons leave it, each answering
// once; its surfaces follow the colour mode. Screenshots of both modes go to screenshots/.

#include "derived_figures.h"
#include "entries_model.h"
#include "local_store.h"
#include "theme_store.h"
#include "typefaces.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

// Loads a PanelFrame from inline QML with its idle flag raised, clicks on it through the window,
// and checks signals, geometry and colours. init() builds a fresh store, entries model, engine and
// window for each test function, with the figures from sampleWeek() and sampleDay() passed in as
// initial properties. cleanup() takes them down again, the QML tree first. The plugin imports link
// in the modules that the QML text names.
Q_IMPORT_QML_PLUGIN(Tallyfern_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PrefsPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PanelPlugin)

using namespace tallyfern;

namespace {

// A day with one running entry; an idle stretch of 25 minutes waits for an answer.
const char *const view = R"(
import QtQuick
import QtQuick.Window
import Tallyfern.Ui
import Tallyfern.Prefs
import Tallyfern.Panel

Window {
    id: window
    required property ThemeStore store
    required property weekFigures week
    required property dayFigures day
    required property EntriesModel entries
    width: 660; height: 395; visible: true
    color: "transparent"

    PanelFrame {
        objectName: "frame"
        height: window.height
        theme: window.store.theme
        week: window.week
        day: window.day
        entries: window.entries
        selectedDay: 2
        dayTotalsFontSize: 22
        weekTotalsFontSize: 22
        loading: false
        showEarnings: true
        projects: []
        clients: []
        defaultRate: undefined
        idleDetected: true
        idleMinutesLabel: "25 minutes"
    }
}
)";

// The figures agree with each other: Wednesday's 2.25 hours are 2:15, the 8100 seconds of the
// entry made in init(), and $180.00 at 80 an hour. The other days are empty, so the week's total
// equals the day's.
WeekFigures sampleWeek()
{
    WeekFigures week;
    week.weekLabel = QStringLiteral("Mar 2 \u2013 Mar 8");
    week.weekTotalLabel = QStringLiteral("2h 15m");
    week.weekHoursLabel = QStringLiteral("2h 15m");
    week.weekEarnings = QStringLiteral("$180.00");
    week.maxHours = 8;
    for (const char *label : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}) {
        DaySummary day;
        day.label = QLatin1String(label);
        day.isToday = day.label == QLatin1String("Wed");
        // Of the seven labels only "Sat" and "Sun" start with S.
        day.isWeekend = day.label.startsWith(QLatin1Char('S'));
        day.hours = day.isToday ? 2.25 : 0;
        day.timeLabel = day.isToday ? QStringLiteral("2:15") : QStringLiteral("\u2014");
        week.days << day;
    }
    return week;
}

// Wednesday is the only day with time in sampleWeek(), so its totals repeat the week's.
DayFigures sampleDay()
{
    DayFigures day;
    day.dayLabel = QStringLiteral("Wednesday");
    day.dateLabel = QStringLiteral("Mar 6");
    day.entryCountText = QStringLiteral("1 entry");
    day.todayHoursLabel = QStringLiteral("2h 15m");
    day.todayEarnings = QStringLiteral("$180.00");
    return day;
}

}  // namespace

class TestIdlePrompt : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The store and the model are handed to QML as raw pointers while the test keeps ownership, so
    // both have to outlive m_root.
    std::unique_ptr<ThemeStore> m_store;
    std::unique_ptr<EntriesModel> m_entries;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QObject> m_root;
    // m_window is m_root seen as a window and m_frame is an item inside it; neither is owned, and
    // both dangle once cleanup() has reset m_root.
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_frame = nullptr;

    // Depth-first search of the visual tree, starting with the item itself. The first match wins,
    // and null means that no item has the name.
    static QQuickItem *find(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *c : item->childItems())
            if (QQuickItem *found = find(c, name))
                return found;
        return nullptr;
    }
    QQuickItem *child(const char *name) { return find(m_window->contentItem(), QString::fromLatin1(name)); }
    // Scene coordinates are what mouse events on the window expect. The argument must not be null,
    // so a name looked up with child() has to exist.
    QPoint centre(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }
    void click(QPoint at) { QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at); }
    void screenshot(const QString &name)
    {
        // save() does not create folders, and mkpath() also succeeds when the folder is already
        // there.
        QDir().mkpath(TALLYFERN_SCREENSHOTS_DIR);
        // A failing QVERIFY in a helper returns from the helper only: the failure is recorded, but
        // the calling test goes on.
        QVERIFY(m_window->grabWindow().save(TALLYFERN_SCREENSHOTS_DIR "/" + name));
    }

private slots:
    void initTestCase() { QVERIFY(Typefaces::load()); }

    void init()
    {
        m_store = std::make_unique<ThemeStore>(LocalStore(m_dir.path()));
        // m_dir is shared by the whole run, so the mode is set to light explicitly whatever the
        // store starts with.
        if (m_store->theme().mode != "light")
            m_store->toggle();
        m_entries = std::make_unique<EntriesModel>();
        m_entries->update({{"e1", "Website redesign", "Acme Corp", 8100, "2h 15m", "$180.00", true, true, "#735b85"}});
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(m_engine);
        // The source comes from the string; the URL only names it in error messages and serves as
        // its base for relative paths.
        component.setData(view, QUrl(QStringLiteral("qrc:/test/IdlePrompt.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The window's properties are declared required, so creation fails unless all four are
        // supplied here.
        m_root.reset(component.createWithInitialProperties({
            {"store", QVariant::fromValue(m_store.get())},
            {"week", QVariant::fromValue(sampleWeek())},
            {"day", QVariant::fromValue(sampleDay())},
            {"entries", QVariant::fromValue(m_entries.get())},
        }));
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(m_root.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_frame = child("frame");
        QVERIFY(m_frame);
    }
    void cleanup()
    {
        // The QML tree goes before the engine that runs it, and before the store and model its
        // bindings read.
        m_root.reset();
        delete m_engine;
        m_store.reset();
        m_entries.reset();
    }

    // Clicks on the dimmed panel, on the box and on what lies beneath leave the prompt up and
    // reach nothing.
    void onlyItsButtonsLeaveIt()
    {
        QQuickItem *prompt = child("idlePrompt");
        QVERIFY(prompt->isVisible());
        // These signals are declared in QML and have no C++ member to point to, hence the
        // string-based SIGNAL form.
        QSignalSpy days(m_frame, SIGNAL(dayClicked(int)));
        QSignalSpy plays(m_frame, SIGNAL(playPause(QString)));
        QSignalSpy settings(m_frame, SIGNAL(settingsOpenChanged()));
        QList<QSignalSpy *> answers;
        // Same order as buttons[] below, so that index i pairs a signal with its button.
        for (const char *signal : {SIGNAL(keepIdle()), SIGNAL(discardIdle()), SIGNAL(stopAtIdle())})
            answers << new QSignalSpy(m_frame, signal);

        // The position comes from the covered item, but the click goes to the window and lands on
        // whatever is on top there.
        click(centre(child("dayRow1")));                   // a day row under the overlay
        click(centre(child("settingsButton")));            // the settings button under it
        click(centre(child("idleMessage")));               // the box, not a button
        // The box is 320 wide and reaches 160 px from its centre, so 200 px lands 40 px outside
        // it, on the dimmed panel.
        click(centre(child("idleBox")) + QPoint(200, 0));  // beside the box
        QCOMPARE(days.size() + plays.size() + settings.size(), 0);
        for (QSignalSpy *spy : answers)
            QCOMPARE(spy->size(), 0);
        QVERIFY(prompt->isVisible());

        const char *buttons[] = {"keepIdle", "discardIdle", "stopAtIdle"};
        for (int i = 0; i < 3; ++i) {
            click(centre(child(buttons[i])));
            // After click i the signals 0 to i have fired once and the rest not at all: after
            // "discardIdle" the counts are 1, 1, 0. Answering does not hide the prompt by itself,
            // which is why all three buttons can be pressed in turn.
            for (int j = 0; j < 3; ++j)
                QCOMPARE(answers[j]->size(), j <= i ? 1 : 0);
        }
        qDeleteAll(answers);

        m_frame->setProperty("idleDetected", false);  // the answer lowers the flag
        QVERIFY(!prompt->isVisible());
    }

    // The box sits in the middle at 320 px; the label is shown in the text and the discard line.
    void layoutAndLabel()
    {
        QQuickItem *box = child("idleBox");
        QCOMPARE(box->width(), 320.0);
        // The middle of the 660 by 395 window is (330, 197.5); one pixel is allowed for rounding.
        QVERIFY((centre(box) - QPoint(330, 197)).manhattanLength() <= 1);
        QVERIFY(child("idleMessage")->property("text").toString().contains("25 minutes"));
        m_frame->setProperty("idleMinutesLabel", "1h 5m");
        QVERIFY(child("idleMessage")->property("text").toString().contains("1h 5m"));
        QVERIFY(box->height() > 200 && box->y() > 0);
    }

    void bothModes()
    {
        for (const ThemeTokens *tokens : {&ThemeTokens::light(), &ThemeTokens::dark()}) {
            // init() leaves the store in light mode, so only the second pass toggles.
            if (m_store->theme().mode != tokens->mode)
                m_store->toggle();
            // Compared straight after the switch without waiting, so these four colours have to
            // change at once rather than fade.
            QCOMPARE(child("idlePrompt")->property("color").value<QColor>(), tokens->overlayBg);
            QCOMPARE(child("idleBoxBackground")->property("color").value<QColor>(), tokens->contextMenuBg);
            QCOMPARE(child("keepIdle")->property("backgroundColor").value<QColor>(), tokens->accentBgMedium);
            QCOMPARE(child("stopAtIdle")->property("textColor").value<QColor>(), tokens->textMuted);
            QTest::qWait(300);  // the frame's colour transitions settle before the picture
            screenshot(QStringLiteral("idle-prompt-%1.png").arg(tokens->mode));
        }
    }
};

QTEST_MAIN(TestIdlePrompt)
#include "test_idle_prompt.moc"
