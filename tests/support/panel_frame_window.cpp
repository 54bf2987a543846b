/*
 * Builds a small QML window around a PanelFrame from generated source text, shows it and waits
 * until it is exposed and active, so tests can work on a real panel. Each open() first tears down
 * the previous window and its engine, while the theme store and the entries model belong to the
 * fixture and carry over from one window to the next. Failures come back as text, and an empty
 * string means the window is ready. The sample figures at the end are fixed data to pass to
 * open().
 */
#include "panel_frame_window.h"

#include "accessible_item.h"
#include "local_store.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace tallyfern::test {

namespace {

QString viewText(const PanelFrameSetup &setup)
{
    QMap<QString, QString> members{
        {QStringLiteral("selectedDay"), QStringLiteral("1")},
        {QStringLiteral("dayTotalsFontSize"), QStringLiteral("18")},
        {QStringLiteral("weekTotalsFontSize"), QStringLiteral("18")},
        {QStringLiteral("loading"), QStringLiteral("false")},
        {QStringLiteral("showEarnings"), QStringLiteral("true")},
        {QStringLiteral("projects"), QStringLiteral("[]")},
        {QStringLiteral("clients"), QStringLiteral("[]")},
        {QStringLiteral("defaultRate"), QStringLiteral("undefined")},
    };
    // Inserting a map replaces the values of keys already there, so a test's own setting wins over
    // the default above and no property is bound twice.
    members.insert(setup.frame);
    QString frame;
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        frame += QStringLiteral("        %1: %2\n").arg(it.key(), it.value());
    // The chained arg() calls each rescan the text inserted before them, so windowMembers must not
    // contain %2 to %4. The frame's members go in last and may hold percent signs.
    return QStringLiteral(R"(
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
    %1
    width: %2; height: %3; visible: true
    color: "transparent"

    PanelFrame {
        id: frame
        objectName: "frame"
        height: window.height
        theme: window.store.theme
        week: window.week
        day: window.day
        entries: window.entries
%4    }
}
)")
        .arg(setup.windowMembers)
        .arg(setup.size.width())
        .arg(setup.size.height())
        .arg(frame);
}

}  // namespace

PanelFrameWindow::PanelFrameWindow() : m_store(std::make_unique<ThemeStore>(LocalStore(m_storeDir.path())))
{
    installAccessibleItems();  // as the program's view does
    if (m_store->theme().mode != QLatin1String("light"))
        m_store->toggle();
}

// Closes here so that the window is gone before the store and entries model it points to are
// destroyed.
PanelFrameWindow::~PanelFrameWindow()
{
    close();
}

QString PanelFrameWindow::open(const PanelFrameSetup &setup, const WeekFigures &week, const DayFigures &day)
{
    close();
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(m_engine.get());
    component.setData(viewText(setup).toUtf8(), QUrl(QStringLiteral("qrc:/test/PanelFrameWindow.qml")));
    if (!component.isReady())
        return component.errorString();
    // The four properties inserted next replace any of the same name from the setup. They are
    // required in the QML, so creation fails without them.
    QVariantMap properties = setup.windowProperties;
    properties.insert({{QStringLiteral("store"), QVariant::fromValue(m_store.get())},
                       {QStringLiteral("week"), QVariant::fromValue(week)},
                       {QStringLiteral("day"), QVariant::fromValue(day)},
                       {QStringLiteral("entries"), QVariant::fromValue(&m_entries)}});
    m_root.reset(component.createWithInitialProperties(properties));
    auto *shown = qobject_cast<QQuickWindow *>(m_root.get());
    if (!shown)
        return component.errorString();
    setWindow(shown);
    if (!QTest::qWaitForWindowExposed(shown))
        return QStringLiteral("the window was never exposed");
    shown->requestActivate();
    if (!QTest::qWaitForWindowActive(shown))
        return QStringLiteral("the window never became active");
    // Set only on full success: after any earlier return m_frame is still null from close().
    m_frame = item(QStringLiteral("frame"));
    return QString();
}

void PanelFrameWindow::close()
{
    // The root object goes before the engine its bindings and context depend on.
    m_root.reset();
    m_engine.reset();
    setWindow(nullptr);
    m_frame = nullptr;
}

WeekFigures PanelFrameWindow::sampleWeek()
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
        day.isWeekend = day.label.startsWith(QLatin1Char('S'));
        // Only Wednesday has hours, and they agree with the week's totals: 2.25 h is 2h 15m, and
        // $180.00 for it makes $80 an hour.
        day.hours = day.isToday ? 2.25 : 0;
        day.timeLabel = day.isToday ? QStringLiteral("2:15") : QStringLiteral("\u2014");
        week.days << day;
    }
    return week;
}

// Repeats the week's hours and earnings, since one day holds them all.
DayFigures PanelFrameWindow::sampleDay()
{
    DayFigures day;
    day.dayLabel = QStringLiteral("Wednesday");
    day.dateLabel = QStringLiteral("Mar 6");
    day.entryCountText = QStringLiteral("1 entry");
    day.todayHoursLabel = QStringLiteral("2h 15m");
    day.todayEarnings = QStringLiteral("$180.00");
    return day;
}

}  // namespace tallyfern::test
