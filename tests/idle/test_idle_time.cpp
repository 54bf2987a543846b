// get_idle_time through the bridge: the X display's own idle counter, or 0 where there is none.

#include "app_manifest.h"
#include "display_test_main.h"
#include "host_bridge.h"
#include "host_handlers.h"
#include "panel_window.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

using namespace tallyfern;

class TestIdleTime : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void idleTime();

private:
    quint64 ask();

    HostBridge m_bridge;
    std::unique_ptr<PanelWindow> m_panel;
};

void TestIdleTime::initTestCase()
{
    // The X display's own count is under test: a Wayland session of the person running it would win.
    qunsetenv("WAYLAND_DISPLAY");
    WindowDefinition definition;
    definition.label = QStringLiteral("panel");
    definition.size = QSize(660, 395);
    m_panel = std::make_unique<PanelWindow>(definition, m_bridge);
    addHostCommands(m_bridge, *m_panel);
}

quint64 TestIdleTime::ask()
{
    const BridgeReply reply = QCoro::waitFor(m_bridge.invoke(QStringLiteral("get_idle_time"), {}));
    if (!reply.ok() || !reply.value.isDouble())
        qFatal("get_idle_time answered %s", qPrintable(reply.error));
    return quint64(reply.value.toInteger());
}

void TestIdleTime::idleTime()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QCOMPARE(ask(), quint64(0));  // nothing can tell
        return;
    }
    // Real pointer motion resets the counter; then it counts whole seconds.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "10", "10", "mousemove", "30", "30"}), 0);
    QVERIFY(ask() <= 1);
    QTest::qWait(2300);
    QVERIFY(ask() >= 2);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "50", "50"}), 0);
    QVERIFY(ask() <= 1);
}

TALLYFERN_DISPLAY_TEST_MAIN(TestIdleTime)

#include "test_idle_time.moc"
