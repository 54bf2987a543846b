/*
 * Checks the tray item and the panel it opens: the start image, the menu, the click payload, the
 * operations reached by name through the bridge, and where and how the panel appears. initTestCase
 * builds one bridge, panel and item and registers the operations that call() later invokes. Qt
 * Test runs the slots in declaration order on one object, so the tooltip, icon and panel
 * visibility carry over from test to test. Tests that need a hidden panel therefore hide it first,
 * and the icon test takes its reference key just before the call. panelLook builds a bridge and
 * panel of its own, because it needs a panel that has never been shown.
 */
#include "host_bridge.h"
#include "host_handlers.h"
#include "app_manifest.h"
#include "panel_window.h"
#include "permission_set.h"
#include "show_panel.h"
#include "start_image.h"
#include "status_item.h"
#include "tray_click_payload.h"

#include <QApplication>
#include <QBuffer>
#include <QJsonObject>
#include <QQuickView>
#include <QTest>

#include <cmath>
#include <limits>

using namespace tallyfern;

class TestStatusItem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startImage_data();
    void startImage();
    void startImageCount();
    void menu();
    void itemAttributes();
    void payload_data();
    void payload();
    void trayOperations();
    void setIconRejectsNonPng_data();
    void setIconRejectsNonPng();
    void showPanelAt();
    void openPanelWithoutItemRectangleGoesTopRight();
    void firstItemAndMiddleClickToggle_data();
    void firstItemAndMiddleClickToggle();
    void panelCommandsRepeat();
    void panelLook();

private:
    BridgeReply call(const QString &name, const QJsonObject &args);

    // Declared first, so destroyed last: the panel and the item are both built on this bridge, and
    // the item on the panel as well. Keep the order of these members.
    HostBridge m_bridge;
    PermissionSet m_permissions = PermissionSet::panel();
    std::unique_ptr<PanelWindow> m_panel;
    std::unique_ptr<StatusItem> m_item;
};

void TestStatusItem::initTestCase()
{
    // The lambda captures this and looks at m_permissions each time the bridge asks, so the answer
    // follows the current set rather than a copy made here.
    m_bridge.setBuiltins(PermissionSet::shellOperations(), [this](const QString &operation, const Caller &caller) {
        return m_permissions.isAllowed(operation, caller.window, caller.origin);
    });
    WindowDefinition definition;
    definition.label = QStringLiteral("panel");
    // The position checks below depend on this size: half the width, 330, is what centres the
    // panel on a point.
    definition.size = QSize(660, 395);
    definition.decorations = false;
    definition.transparent = true;
    m_panel = std::make_unique<PanelWindow>(definition, m_bridge);
    m_item = std::make_unique<StatusItem>(m_bridge, *m_panel);
    // setup() reports failure as text, so an empty string means success.
    QCOMPARE(m_item->setup(), QString());
    addTrayOperations(m_bridge, *m_item);
    addHostCommands(m_bridge, *m_panel);
}

BridgeReply TestStatusItem::call(const QString &name, const QJsonObject &args)
{
    // The bridge answers through a coroutine. waitFor runs an event loop until it finishes, which
    // lets the tests read the reply as if the call were synchronous.
    return QCoro::waitFor(m_bridge.invoke(name, args));
}

void TestStatusItem::startImage_data()
{
    // The samples lie on both sides of each border of a triangle pointing right: its left edge is
    // column 5, rows 5 to 17, and its tip is at column 17 in row 11. Each row is two pixels longer
    // than its neighbour further from the tip's row, so row 8 has 1 + 3 × 2 = 7 pixels, columns 5
    // to 11.
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<bool>("white");
    QTest::newRow("top of the left edge") << QPoint(5, 5) << true;
    QTest::newRow("right of the top row") << QPoint(6, 5) << false;
    QTest::newRow("bottom of the left edge") << QPoint(5, 17) << true;
    QTest::newRow("tip") << QPoint(17, 11) << true;
    QTest::newRow("past the tip") << QPoint(18, 11) << false;
    QTest::newRow("left of the edge") << QPoint(4, 11) << false;
    QTest::newRow("above") << QPoint(5, 4) << false;
    QTest::newRow("below") << QPoint(5, 18) << false;
    QTest::newRow("row 8 ends at column 11") << QPoint(11, 8) << true;
    QTest::newRow("row 8 past its end") << QPoint(12, 8) << false;
    QTest::newRow("corner") << QPoint(0, 0) << false;
}

void TestStatusItem::startImage()
{
    QFETCH(QPoint, pixel);
    QFETCH(bool, white);
    // The namespace is needed: inside the class, the plain name finds this test slot instead of
    // the function under test.
    const QImage image = tallyfern::startImage();
    QCOMPARE(image.size(), QSize(22, 22));
    QCOMPARE(image.format(), QImage::Format_RGBA8888);
    const QRgb expected = white ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 0);
    QCOMPARE(image.pixel(pixel), expected);
}

void TestStatusItem::startImageCount()
{
    const QImage image = tallyfern::startImage();
    int opaqueWhite = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // A pixel must be either opaque white or fully clear, so a smoothed edge with partial
            // alpha fails here even if the count were right.
            const QRgb p = image.pixel(x, y);
            if (p == qRgba(255, 255, 255, 255))
                ++opaqueWhite;
            else
                QCOMPARE(p, qRgba(0, 0, 0, 0));
        }
    // Rows 5 to 17 hold 1, 3, 5, 7, 9, 11, 13, 11, 9, 7, 5, 3 and 1 pixels: 49 up to the tip's row
    // and 36 below it.
    QCOMPARE(opaqueWhite, 85);
}

void TestStatusItem::menu()
{
    const QList<QAction *> actions = m_item->menu().actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->objectName(), QStringLiteral("open-panel"));
    QCOMPARE(actions[0]->text(), QStringLiteral("Open Tallyfern"));
    QVERIFY(actions[0]->shortcut().isEmpty());
    QCOMPARE(actions[1]->objectName(), QStringLiteral("quit"));
    QCOMPARE(actions[1]->text(), QStringLiteral("Quit Tallyfern"));
    QCOMPARE(actions[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    for (QAction *action : actions)
        QVERIFY(action->isEnabled() && !action->isSeparator());
}

void TestStatusItem::itemAttributes()
{
    const QSystemTrayIcon &tray = m_item->tray();
    QCOMPARE(tray.toolTip(), QStringLiteral("Tallyfern"));
    // Attached, so StatusNotifierItem hosts get it over DBusMenu (on macOS it stays unattached).
    QCOMPARE(static_cast<const QMenu *>(tray.contextMenu()), &m_item->menu());
    // The pixmap may hand back another pixel format, so it is converted before the comparison.
    // Opaque white and fully clear pixels survive premultiplied alpha unchanged.
    QCOMPARE(tray.icon().pixmap(22, 22).toImage().convertToFormat(QImage::Format_RGBA8888), tallyfern::startImage());
}

void TestStatusItem::payload_data()
{
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QRectF>("item");
    QTest::addColumn<QJsonObject>("expected");
    const auto json = [](double x, double y, double rx, double ry, double rw, double rh) {
        return QJsonObject{{"x", x}, {"y", y}, {"rect_x", rx}, {"rect_y", ry}, {"rect_w", rw}, {"rect_h", rh}};
    };
    QTest::newRow("whole pixels") << QPointF(1902, 12) << QRectF(1897, 1, 22, 22) << json(1902, 12, 1897, 1, 22, 22);
    // Each rectangle value is rounded on its own: 9.6 to 10, 0.4 to 0, 43.5 to 44 and 44.49 to 44.
    // The right edge is not kept, as 9.6 + 43.5 = 53.1 becomes 10 + 44 = 54.
    QTest::newRow("pointer kept, rectangle rounded")
        << QPointF(10.25, 3.5) << QRectF(9.6, 0.4, 43.5, 44.49) << json(10.25, 3.5, 10, 0, 44, 44);
    QTest::newRow("no geometry gives zeros") << QPointF(5, 6) << QRectF() << json(5, 6, 0, 0, 0, 0);
    QJsonObject notFinite = json(0, 7, 0, 0, 0, 0);
    // JSON has no infinity, so that coordinate alone turns into null; the finite y of 7 must still
    // come through.
    notFinite.insert("x", QJsonValue::Null);
    QTest::newRow("not finite is null")
        << QPointF(std::numeric_limits<double>::infinity(), 7) << QRectF() << notFinite;
}

void TestStatusItem::payload()
{
    QFETCH(QPointF, pointer);
    QFETCH(QRectF, item);
    QFETCH(QJsonObject, expected);
    QCOMPARE(TrayClickPayload::from(pointer, item).toJson(), expected);
}

void TestStatusItem::trayOperations()
{
    const QJsonObject id{{"id", StatusItem::itemId}};
    const BridgeReply found = call("tray|get_by_id", id);
    QVERIFY(found.ok());
    QCOMPARE(found.value.toObject(), (QJsonObject{{"id", "control-tray-v2"}, {"slot", "square"}}));
    // An unknown id is answered with null, not matched by prefix: this one is the real id without
    // its ending.
    QCOMPARE(call("tray|get_by_id", {{"id", "control-tray"}}).value, QJsonValue());

    QVERIFY(call("tray|set_tooltip", {{"id", StatusItem::itemId}, {"tooltip", "Website — 0:42"}}).ok());
    QCOMPARE(m_item->tray().toolTip(), QStringLiteral("Website — 0:42"));
    // Setting something on an unknown id succeeds but changes nothing, which the unchanged tooltip
    // on the next line shows.
    QVERIFY(call("tray|set_tooltip", {{"id", "another"}, {"tooltip", "x"}}).ok());
    QCOMPARE(m_item->tray().toolTip(), QStringLiteral("Website — 0:42"));

    // One flat colour fills the image, so the single centre pixel read back below is enough to
    // tell that this icon arrived.
    QImage drawn(60, 60, QImage::Format_RGBA8888);
    drawn.fill(QColor(0xdf, 0xea, 0x86));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(drawn.save(&buffer, "PNG"));
    QVERIFY(call("tray|set_icon", {{"id", StatusItem::itemId}, {"icon", QString::fromLatin1(png.toBase64())}}).ok());
    QCOMPARE(m_item->tray().icon().pixmap(60, 60).toImage().pixelColor(30, 30), QColor(0xdf, 0xea, 0x86));

    // A null title and a missing one are both accepted; only the success of the reply is checked.
    QVERIFY(call("tray|set_title", {{"id", StatusItem::itemId}, {"title", QJsonValue::Null}}).ok());
    QVERIFY(call("tray|set_title", {{"id", StatusItem::itemId}}).ok());

    QVERIFY(call("tray|set_visible", {{"id", StatusItem::itemId}, {"visible", false}}).ok());
    QVERIFY(!m_item->tray().isVisible());
    QVERIFY(call("tray|set_visible", {{"id", StatusItem::itemId}, {"visible", true}}).ok());
    QVERIFY(m_item->tray().isVisible());

    // A wrong argument type is a real error that names the argument, unlike an unknown id or
    // unusable icon data, which still get a successful reply.
    const BridgeReply wrongType = call("tray|set_visible", {{"id", StatusItem::itemId}, {"visible", "yes"}});
    QVERIFY(!wrongType.ok());
    QVERIFY(wrongType.error.contains("visible"));
}

void TestStatusItem::setIconRejectsNonPng_data()
{
    QTest::addColumn<QString>("icon");
    QTest::newRow("not base64") << "***";
    // Decodes without trouble to the bytes of "hello", so this row reaches the image check that
    // "***" is meant to stop short of.
    QTest::newRow("base64 but not PNG") << QString::fromLatin1(QByteArray("hello").toBase64());
    QTest::newRow("empty") << "";
}

void TestStatusItem::setIconRejectsNonPng()
{
    QFETCH(QString, icon);
    // Replacing the icon would change its cache key, so an equal key afterwards means the old icon
    // stayed. Which icon that is depends on the tests run before.
    const qint64 before = m_item->tray().icon().cacheKey();
    // Must be set before the call. It also makes the warning compulsory, since Qt Test fails a
    // test whose expected message never comes.
    QTest::ignoreMessage(QtWarningMsg, "tray|set_icon: the icon is not base64-encoded PNG data");
    QVERIFY(call("tray|set_icon", {{"id", StatusItem::itemId}, {"icon", icon}}).ok());
    QCOMPARE(m_item->tray().icon().cacheKey(), before);
}

void TestStatusItem::showPanelAt()
{
    // The offscreen screen is 800 × 800 physical pixels; QT_SCALE_FACTOR=2 halves Qt's units.
    const double ratio = qApp->devicePixelRatio();
    QVERIFY(ratio == 1.0 || ratio == 2.0);
    // Hidden first, so that the visibility check proves this call showed the panel.
    m_panel->hide();
    tallyfern::showPanelAt(*m_panel, 400.0, 10.0);
    QVERIFY(m_panel->isVisible());
    // Scale 1: PW 660, left = 400 − 330, top 10 + 8. Scale 2: the panel (1320 × 790 physical) leaves
    // less than its margins, so it sits at them: 8 physical pixels, 4 in Qt's units.
    QCOMPARE(m_panel->position(), ratio == 1.0 ? QPoint(70, 18) : QPoint(4, 4));
}

// Without the item's rectangle (no status area offscreen, as on StatusNotifierItem hosts) the panel
// goes to the top-right corner of the primary screen, inside its margins.
void TestStatusItem::openPanelWithoutItemRectangleGoesTopRight()
{
    // States the precondition: with a real item rectangle, openPanel would not have to fall back
    // to the corner.
    QVERIFY(m_item->tray().geometry().isEmpty());
    const double ratio = qApp->devicePixelRatio();
    m_panel->hide();
    m_item->openPanel();
    QVERIFY(m_panel->isVisible());
    // Scale 1: the 800 × 800 screen leaves left = 800 − 660 − 8, top 8. Scale 2: the margins, 4 units.
    QCOMPARE(m_panel->position(), ratio == 1.0 ? QPoint(132, 8) : QPoint(4, 4));
}

void TestStatusItem::firstItemAndMiddleClickToggle_data()
{
    QTest::addColumn<bool>("middleClick");
    QTest::newRow("menu's first item") << false;
    QTest::newRow("middle click") << true;
}

void TestStatusItem::firstItemAndMiddleClickToggle()
{
    QFETCH(bool, middleClick);
    QAction *first = m_item->menu().actions().at(0);
    // The accessor is const, but emitting the signal needs a mutable object. The click is emitted
    // by hand because there is no status area offscreen to click in.
    auto &tray = const_cast<QSystemTrayIcon &>(m_item->tray());
    const auto toggle = [&] {
        if (middleClick)
            emit tray.activated(QSystemTrayIcon::MiddleClick);
        else
            first->trigger();
    };
    // Both rows share the panel, so each starts from hidden; the label has to follow the panel's
    // visibility even when the menu did not cause the change.
    m_panel->hide();
    QCOMPARE(first->text(), QStringLiteral("Open Tallyfern"));
    toggle();
    QVERIFY(m_panel->isVisible());
    QCOMPARE(first->text(), QStringLiteral("Hide Tallyfern"));
    toggle();
    QVERIFY(!m_panel->isVisible());
    QCOMPARE(first->text(), QStringLiteral("Open Tallyfern"));
}

// A second show moves the visible panel; hiding a hidden panel is harmless.
void TestStatusItem::panelCommandsRepeat()
{
    const double ratio = qApp->devicePixelRatio();
    QVERIFY(call("show_panel_at", {{"x", 400}, {"y", 10}}).ok());  // JSON integers are numbers too
    QVERIFY(m_panel->isVisible());
    QVERIFY(call("show_panel_at", {{"x", 420.0}, {"y", 30.0}}).ok());
    QVERIFY(m_panel->isVisible());
    // At scale 1 the second point gives left = 420 − 330 = 90 and top = 30 + 8 = 38, so the panel
    // really moved from (70, 18). At scale 2 it stays at its margins.
    QCOMPARE(m_panel->position(), ratio == 1.0 ? QPoint(90, 38) : QPoint(4, 4));
    // The first round hides the visible panel, the second meets one already hidden; both must
    // reply with success and null.
    for (int i = 0; i < 2; ++i) {
        const BridgeReply hidden = call("hide_panel", {});
        QVERIFY(hidden.ok());
        QVERIFY(hidden.value.isNull());
        QVERIFY(!m_panel->isVisible());
    }
}

// The manifest's panel is see-through with a shadow: a clear colour over an alpha channel, and no
// hint that would switch the shadow off.
void TestStatusItem::panelLook()
{
    const AppManifest manifest = AppManifest::build(DeploymentSettings::compiledDefaults());
    const WindowDefinition *definition = manifest.window(QStringLiteral("panel"));
    QVERIFY(definition);
    HostBridge bridge;
    WindowDefinition bare = *definition;
    bare.content.clear();  // the look is the window's, whatever it shows
    // The local bridge is declared before this panel and so outlives it.
    PanelWindow panel(bare, bridge);
    QVERIFY(!panel.view());  // no view until it is first shown
    panel.show();
    const auto *view = qobject_cast<const QQuickWindow *>(panel.view());
    QVERIFY(view);
    QCOMPARE(view->color(), QColor(Qt::transparent));
    // This is the format the window asks for, not what the platform grants, so the check holds on
    // the offscreen platform too.
    QCOMPARE(view->requestedFormat().alphaBufferSize(), 8);
    QVERIFY(!view->flags().testFlag(Qt::NoDropShadowWindowHint));
    QVERIFY(view->flags().testFlag(Qt::FramelessWindowHint));
}

// The menu is a widget and needs a QApplication, which the guiless main would not create.
QTEST_MAIN(TestStatusItem)
#include "test_status_item.moc"
