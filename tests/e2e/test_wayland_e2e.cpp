// The real program on Wayland: headless sway with waybar as the tray host, as an ordinary user. The
// item is in waybar's tray, its menu (over DBusMenu) opens the panel at the top-right corner of the
// output below the bar, never in the middle where sway puts floating windows; a middle click on the
// item (StatusNotifierItem SecondaryActivate) hides and shows it, and so does the menu's first entry;
// Escape hides it; and the idle time still reads from the compositor while the program is on it.

#include "idle_probe.h"
#include "wayland_session.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace tallyfern;
using namespace tallyfern::test;

namespace {

const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// The id of the menu entry labelled `label` in a com.canonical.dbusmenu layout ((ia{sv}av)), or -1.
int menuEntry(const QDBusArgument &node, const QString &label)
{
    int id = -1;
    QVariantMap properties;
    node.beginStructure();
    node >> id >> properties;
    int found = properties.value(QStringLiteral("label")).toString() == label ? id : -1;
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        const int inChild = menuEntry(child.variant().value<QDBusArgument>(), label);
        if (found < 0)
            found = inChild;
    }
    node.endArray();
    node.endStructure();
    return found;
}

}  // namespace

class TestWaylandE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<WaylandSession> sway;
    QProcess app;
    QString itemService;
    QString itemPath;

    QJsonObject panelWindow() const { return sway->swayWindow(app.processId()); }
    QRect freeArea() const { return WaylandSession::swayRect(sway->swaymsg({"-t", "get_workspaces"}).array().at(0)); }

    QDBusMessage callItem(const QString &interface, const QString &path, const QString &method,
                          const QVariantList &arguments) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(itemService, path, interface, method);
        call.setArguments(arguments);
        return sway->bus().call(call, QDBus::Block, 5000);
    }
    QString itemMenuPath() const
    {
        const QDBusMessage reply = callItem(QStringLiteral("org.freedesktop.DBus.Properties"), itemPath,
                                            QStringLiteral("Get"), {itemInterface, QStringLiteral("Menu")});
        return reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    }
    // Clicks the menu entry labelled `label`, as a host does once the user has picked it.
    bool clickMenuEntry(const QString &label) const
    {
        const QString menu = itemMenuPath();
        const QDBusMessage layout = callItem(QStringLiteral("com.canonical.dbusmenu"), menu, QStringLiteral("GetLayout"),
                                             {0, -1, QStringList()});
        if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() != 2)
            return false;
        const int id = menuEntry(layout.arguments().at(1).value<QDBusArgument>(), label);
        if (id < 0)
            return false;
        const QDBusMessage event =
            callItem(QStringLiteral("com.canonical.dbusmenu"), menu, QStringLiteral("Event"),
                     {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        return event.type() == QDBusMessage::ReplyMessage;
    }
    bool middleClick() const
    {
        return callItem(itemInterface, itemPath, QStringLiteral("SecondaryActivate"), {0, 0}).type() ==
               QDBusMessage::ReplyMessage;
    }
    // Shown, floating, on Wayland (not through XWayland), and at the corner: 8 px below the bar and
    // from the output's right edge.
    void verifyAtTheCorner()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!panelWindow().isEmpty(), 10000);
        const QRect area = freeArea();
        QVERIFY2(area.y() > 0, "waybar holds the top of the output");
        const QPoint corner(area.x() + area.width() - 660 - 8, area.y() + 8);
        QTRY_COMPARE_WITH_TIMEOUT(WaylandSession::swayRect(panelWindow()).topLeft(), corner, 5000);
        const QJsonObject window = panelWindow();
        QCOMPARE(window.value("shell").toString(), QStringLiteral("xdg_shell"));
        QCOMPARE(window.value("type").toString(), QStringLiteral("floating_con"));
        QCOMPARE(WaylandSession::swayRect(window).size(), QSize(660, 395));
    }

private slots:
    void initTestCase()
    {
        sway = std::make_unique<WaylandSession>(WaylandSession::Options{.waybar = true});
        if (!sway->skipReason().isEmpty())
            QSKIP(qPrintable(sway->skipReason()));
        QVERIFY2(sway->isReady(), qPrintable(sway->errorString()));

        QVERIFY(sway->startTallyfern(app, QStringLiteral(TALLYFERN_BIN),
                                     {{"QT_QPA_PLATFORM", "wayland"}, {"QT_LOGGING_RULES", "tallyfern.host.debug=true"}}));
    }

    void cleanupTestCase()
    {
        WaylandSession::end(app);
        sway.reset();
    }

    // The item registers with waybar's watcher, from the program's own connection.
    void itemInTheTray()
    {
        const auto findItem = [this] {
            QDBusMessage get = QDBusMessage::createMethodCall(
                "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get");
            get.setArguments({"org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"});
            const QDBusMessage reply = sway->bus().call(get, QDBus::Block, 5000);
            const QStringList items = reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
            for (const QString &item : items) {
                const qsizetype slash = item.indexOf(QLatin1Char('/'));
                const QString service = item.left(slash);
                if (sway->bus().interface()->servicePid(service).value() == app.processId()) {
                    itemService = service;
                    itemPath = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(findItem(), 20000);
        QCOMPARE(app.state(), QProcess::Running);
        QVERIFY(!itemMenuPath().isEmpty());
        QVERIFY(itemMenuPath() != QLatin1String("/NO_DBUSMENU"));
    }

    void menuOpensThePanelAtTheCorner()
    {
        QVERIFY(panelWindow().isEmpty());
        QVERIFY(clickMenuEntry(QStringLiteral("Open Tallyfern")));
        verifyAtTheCorner();

        // On screen where sway says: the panel's face, not the desktop behind it.
        const QString shot = QDir(sway->environment().value("HOME")).filePath("panel.png");
        QVERIFY(sway->run(QStringLiteral("grim"), {shot}));
        const QImage image(shot);
        QCOMPARE(image.size(), QSize(WaylandSession::outputWidth, WaylandSession::outputHeight));
        const QRect panel = WaylandSession::swayRect(panelWindow());
        QVERIFY(image.pixel(panel.center()) != image.pixel(QPoint(panel.x() / 2, panel.center().y())));
        // The item's image in the tray, at the bar's right end: not all of it the bar's colour.
        const int barHeight = freeArea().y();
        const QRgb bar = image.pixel(WaylandSession::outputWidth / 2, barHeight / 2);
        int itemPixels = 0;
        for (int x = WaylandSession::outputWidth - 40; x < WaylandSession::outputWidth; ++x)
            for (int y = 0; y < barHeight; ++y)
                itemPixels += image.pixel(x, y) != bar;
        QVERIFY2(itemPixels > 100, qPrintable(QString::number(itemPixels)));
        QDir().mkpath(QStringLiteral(TALLYFERN_SCREENSHOTS_DIR));
        const QString kept = QStringLiteral(TALLYFERN_SCREENSHOTS_DIR "/wayland-sway-waybar-panel.png");
        QFile::remove(kept);
        QVERIFY(QFile::copy(shot, kept));
    }

    void middleClickHidesAndShows()
    {
        QVERIFY(!panelWindow().isEmpty());
        QVERIFY(middleClick());
        QTRY_VERIFY_WITH_TIMEOUT(panelWindow().isEmpty(), 5000);
        QVERIFY(middleClick());
        verifyAtTheCorner();  // placed again: sway put the new window in the middle

        // While it is shown, the menu's first entry hides it.
        QVERIFY(clickMenuEntry(QStringLiteral("Hide Tallyfern")));
        QTRY_VERIFY_WITH_TIMEOUT(panelWindow().isEmpty(), 5000);
        QVERIFY(middleClick());
        verifyAtTheCorner();
    }

    void escapeHides()
    {
        QVERIFY(!panelWindow().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(panelWindow().value("focused").toBool(), 5000);
        // wtype's virtual keyboard is new each run: its keymap must reach the program before a key does.
        QVERIFY(sway->run(QStringLiteral("wtype"), {"-s", "300", "-k", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(panelWindow().isEmpty(), 5000);
        QCOMPARE(app.state(), QProcess::Running);
    }

    // The program's idle source, on the compositor the program is on: counting once the user has
    // left the keyboard alone for the threshold, 0 again after a key.
    void idleTimeReads()
    {
        qputenv("WAYLAND_DISPLAY", QFile::encodeName(sway->waylandSocket()));
        IdleProbe probe;
        QCOMPARE(QCoro::waitFor(probe.idleSeconds(2)), quint64(0));
        QVERIFY(probe.source() == IdleSource::IdleProtocol);
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(probe.idleSeconds(2)) >= 2, 6000);
        QVERIFY(sway->run(QStringLiteral("wtype"), {"-k", "Shift_L"}));
        QTRY_COMPARE(QCoro::waitFor(probe.idleSeconds(2)), quint64(0));
    }
};

QTEST_GUILESS_MAIN(TestWaylandE2e)
#include "test_wayland_e2e.moc"
