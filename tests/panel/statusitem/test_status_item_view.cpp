// The status item's drawing passes and click routing, against a bridge whose host side records
// what it is asked.

#include "controller_fixture.h"
#include "host_bridge.h"
#include "status_item_view.h"
#include "tray_click.h"

#include <QImage>
#include <QTest>
#include <memory>

using namespace tallyfern;
using tallyfern::test::ControllerFixture;
using tallyfern::test::project;

class TestStatusItemView : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> f;
    std::unique_ptr<HostBridge> bridge;
    std::unique_ptr<StatusItemView> view;
    QStringList hostCalls;  // "name args" as the host received them
    bool panelVisible = false;
    QImage lastIcon;
    QString lastTooltip;

    void makeView(const QString &slot)
    {
        bridge = std::make_unique<HostBridge>();
        bridge->setBuiltins({"tray|get_by_id", "tray|set_icon", "tray|set_title", "tray|set_tooltip",
                             "tray|set_visible", "window|is_visible"},
                            [](const QString &, const Caller &) { return true; });
        auto record = [this](const QString &name) {
            return [this, name](const QJsonObject &args) {
                hostCalls << name;
                if (name == QLatin1String("tray|set_icon"))
                    lastIcon.loadFromData(QByteArray::fromBase64(args.value("icon").toString().toLatin1()), "PNG");
                if (name == QLatin1String("tray|set_tooltip"))
                    lastTooltip = args.value("tooltip").toString();
                if (name == QLatin1String("show_panel_at"))
                    hostCalls.last() += QStringLiteral(" %1,%2").arg(args.value("x").toDouble()).arg(args.value("y").toDouble());
                return QJsonValue();
            };
        };
        bridge->addBuiltin("tray|get_by_id", {}, [slot](const QJsonObject &args) {
            return args.value("id").toString() == QLatin1String("control-tray-v2") && !slot.isEmpty()
                ? QJsonValue(QJsonObject{{"id", "control-tray-v2"}, {"slot", slot}})
                : QJsonValue();
        });
        for (const char *op : {"tray|set_icon", "tray|set_title", "tray|set_tooltip", "tray|set_visible"})
            bridge->addBuiltin(QLatin1String(op), {}, record(QLatin1String(op)));
        bridge->addBuiltin("window|is_visible", {}, [this](const QJsonObject &) { return QJsonValue(panelVisible); });
        bridge->addCommand("show_panel_at", {}, record("show_panel_at"));
        bridge->addCommand("hide_panel", {}, record("hide_panel"));
        bridge->addCommand("open_panel", {}, record("open_panel"));

        view = std::make_unique<StatusItemView>(*bridge, f->controller);
        QCoro::waitFor(view->start());
    }

    // A click on the item, which spans x 1000 to 1000 + width.
    void click(double x, double width = 100)
    {
        bridge->emitEvent("control-tray-click",
                          QJsonObject{{"x", x}, {"y", 12}, {"rect_x", 1000}, {"rect_y", 0}, {"rect_w", width}, {"rect_h", 24}});
    }

private slots:
    void init()
    {
        hostCalls.clear();
        panelVisible = false;
        f = std::make_unique<ControllerFixture>();
        f->data.projects = {project(QStringLiteral("p1"), QStringLiteral("Acme"))};
        QVERIFY(f->signIn());
    }

    void cleanup()
    {
        // Runs the event loop briefly so that queued work can finish while the view, bridge and
        // controller still exist.
        QTest::qWait(20);
        view.reset();
        bridge.reset();
        f.reset();
    }

    void idleClickTogglesThePanel()
    {
        makeView("wide");
        QVERIFY(hostCalls.isEmpty());  // nothing to draw until the state changes
        click(1099);
        QTRY_COMPARE(hostCalls, QStringList{"show_panel_at 1099,12"});
        panelVisible = true;
        // With no timer there is no glyph to hit: a click at the left edge toggles the panel just
        // as one at the right does.
        click(1001);
        QTRY_COMPARE(hostCalls.last(), QStringLiteral("hide_panel"));
    }

    void runningDrawsAndTheGlyphStops()
    {
        makeView("wide");
        QCoro::waitFor(f->controller.startTimer(f->controller.state().projects.first()));
        // Comparing the whole list fixes the order of a drawing pass and shows that each call is
        // made once.
        QTRY_COMPARE(hostCalls, (QStringList{"tray|set_icon", "tray|set_title", "tray|set_tooltip", "tray|set_visible"}));
        QCOMPARE(lastTooltip, QStringLiteral("Acme \u2014 0:00"));
        QVERIFY(lastIcon.width() > 72);
        // The glyph's share of the item: an image 132 wide would give 66 / 132 = 0.5.
        QCOMPARE(view->iconFraction(), 66.0 / lastIcon.width());

        f->time.nowMs += 61000;
        QTRY_COMPARE(lastTooltip, QStringLiteral("Acme \u2014 1:01"));

        // A click on the text opens the panel; one on the glyph stops the timer.
        hostCalls.clear();
        // 99 / 100 = 0.99 lies on the text, since an image wider than 72 keeps the glyph's share
        // below 66 / 72, about 0.92.
        click(1099);
        QTRY_COMPARE(hostCalls, QStringList{"show_panel_at 1099,12"});
        QVERIFY(f->controller.state().running);
        // 66 / width equals iconFraction() here, so the boundary itself counts as glyph.
        click(1066, lastIcon.width());  // exactly on the boundary of an item as wide as its image
        QTRY_VERIFY(!f->controller.state().running);
        QTRY_COMPARE(lastTooltip, QStringLiteral("Acme \u2014 paused"));
        QCOMPARE(f->data.callsTo("stopEntry").size(), 1);

        click(1001);  // paused: the glyph resumes
        QTRY_VERIFY(f->controller.state().running);
        QCOMPARE(f->data.callsTo("resumeEntry").size(), 1);
    }

    void squareSlotDrawsTheGlyphAlone()
    {
        makeView("square");
        QCoro::waitFor(f->controller.startTimer(f->controller.state().projects.first()));
        QTRY_COMPARE(lastIcon.size(), QSize(60, 60));
        QCOMPARE(view->iconFraction(), 1.0);

        // The glyph stays as it is while the clock runs: only the tooltip is handed over again.
        hostCalls.clear();
        f->time.nowMs += 61000;
        QTRY_COMPARE(lastTooltip, QStringLiteral("Acme \u2014 1:01"));
        QCOMPARE(hostCalls, QStringList{"tray|set_tooltip"});

        click(1099);  // the whole item is the glyph
        QTRY_VERIFY(!f->controller.state().running);
        QTRY_COMPARE(lastTooltip, QStringLiteral("Acme \u2014 paused 1:01"));
    }

    // On a square slot the click point lies inside the tray: the panel drops from the item's bottom
    // edge, or where the host chooses when the item's rectangle is unknown.
    void squareSlotShowsBelowTheItem_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("shown");
        QTest::newRow("rectangle known")
            << QJsonObject{{"x", 1011}, {"y", 12}, {"rect_x", 1000}, {"rect_y", 1}, {"rect_w", 22}, {"rect_h", 22}}
            << "show_panel_at 1011,23";
        QTest::newRow("no rectangle")
            << QJsonObject{{"x", 1011}, {"y", 12}, {"rect_x", 0}, {"rect_y", 0}, {"rect_w", 0}, {"rect_h", 0}}
            << "open_panel";
    }

    void squareSlotShowsBelowTheItem()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(QString, shown);
        makeView("square");
        bridge->emitEvent("control-tray-click", payload);
        QTRY_COMPARE(hostCalls, QStringList{shown});
        panelVisible = true;
        bridge->emitEvent("control-tray-click", payload);
        QTRY_COMPARE(hostCalls.last(), QStringLiteral("hide_panel"));
    }

    void noItemDrawsNothing()
    {
        makeView(QString());  // the host has no such item
        QCoro::waitFor(f->controller.startTimer(f->controller.state().projects.first()));
        // Polling cannot prove that nothing happens, so any drawing gets 50 ms to show up first.
        QTest::qWait(50);
        QVERIFY(hostCalls.isEmpty());
        // Stops the timer even at 0.99 of the width, where a wide item would open the panel.
        click(1099);  // clicks are still handled
        QTRY_VERIFY(!f->controller.state().running);
    }
};

QTEST_MAIN(TestStatusItemView)
#include "test_status_item_view.moc"
