/*
 * Checks the arithmetic that puts the panel under a clicked point, in physical pixels, and the
 * conversions between those and Qt's own units. Every test is a table of inputs and exact results,
 * with monitors and screens passed in as values, so no real display is involved. The expected
 * positions follow one pattern: choose the monitor holding the point, else the primary, centre the
 * panel on the point, then hold it within that monitor's margins.
 */
#include "desktop_space.h"
#include "placement.h"

#include <QTest>

#include <limits>

using namespace tallyfern;

// Lets Qt Test carry these types through its data tables, from addColumn() to QFETCH.
Q_DECLARE_METATYPE(tallyfern::Monitor)
Q_DECLARE_METATYPE(QList<tallyfern::Monitor>)
Q_DECLARE_METATYPE(std::optional<tallyfern::Monitor>)
Q_DECLARE_METATYPE(QList<tallyfern::ScreenArea>)

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void sat32_data();
    void sat32();
    void placePanel_data();
    void placePanel();
    void physicalMonitor_data();
    void physicalMonitor();
    void pointConversion_data();
    void pointConversion();
};

void TestPlacement::sat32_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint32>("expected");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("positive fraction truncates") << 2.9 << 2;
    QTest::newRow("negative fraction truncates toward zero") << -2.9 << -2;
    QTest::newRow("largest") << 2147483647.0 << std::numeric_limits<qint32>::max();
    QTest::newRow("above largest saturates") << 3e10 << std::numeric_limits<qint32>::max();
    QTest::newRow("below smallest saturates") << -3e10 << std::numeric_limits<qint32>::min();
    QTest::newRow("+infinity") << inf << std::numeric_limits<qint32>::max();
    QTest::newRow("-infinity") << -inf << std::numeric_limits<qint32>::min();
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so these rows
    // pin down a result for each such input.
    QTest::newRow("NaN is zero") << nan << 0;
}

void TestPlacement::sat32()
{
    QFETCH(double, value);
    QFETCH(qint32, expected);
    QCOMPARE(tallyfern::sat32(value), expected);
}

void TestPlacement::placePanel_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QList<Monitor>>("monitors");
    QTest::addColumn<std::optional<Monitor>>("primary");
    QTest::addColumn<QPoint>("expected");

    // The panel is 660 × 395 times the scale, with a margin of 8. So maxX is 2880 − 1320 − 8 =
    // 1552 and maxTop is 1800 − 790 − 8 = 1002.
    const Monitor retina{0, 0, 2880, 1800, 2.0};  // PW 1320, PH 790, minX 8, maxX 1552, maxTop 1002
    const QList<Monitor> one{retina};
    const std::optional<Monitor> none;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Left is 2000 − 1320 / 2 = 1340 and top is 30 + 8 = 38.
    QTest::newRow("centred under the point") << 2000.0 << 30.0 << one << std::optional(retina) << QPoint(1340, 38);
    // Centred, left would be 2850 − 660 = 2190, so it is held at 1552.
    QTest::newRow("right limit") << 2850.0 << 30.0 << one << std::optional(retina) << QPoint(1552, 38);
    QTest::newRow("left limit") << 100.0 << 30.0 << one << std::optional(retina) << QPoint(8, 38);
    QTest::newRow("bottom limit") << 2000.0 << 1500.0 << one << std::optional(retina) << QPoint(1340, 1002);
    // Top is −100 + 8 = −92 and stays there: it is held back from the monitor's bottom, not from
    // its top.
    QTest::newRow("point above the monitor has no upper limit")
        << 2000.0 << -100.0 << QList<Monitor>{} << std::optional(retina) << QPoint(1340, -92);
    QTest::newRow("point on no monitor uses the primary's limits")
        << -500.0 << 30.0 << one << std::optional(retina) << QPoint(8, 38);
    QTest::newRow("monitor list unreadable, primary used")
        << 2000.0 << 30.0 << QList<Monitor>{} << std::optional(retina) << QPoint(1340, 38);
    // Had the edge belonged to the monitor, left would be its maxX 1552.
    QTest::newRow("right edge belongs to no monitor")
        << 2880.0 << 30.0 << one << std::optional(Monitor{-1920, 0, 1920, 1080, 1.0}) << QPoint(-668, 38);
    // The point lies on the lower monitor, so top is 1800 + 8 = 1808; the upper one would have
    // held it at 1002.
    QTest::newRow("bottom edge belongs to no monitor")
        << 2000.0 << 1800.0 << QList<Monitor>{retina, Monitor{0, 1800, 2880, 1800, 2.0}} << std::optional(retina)
        << QPoint(1340, 1808);
    QTest::newRow("first monitor holding the point wins")
        << 100.0 << 30.0 << QList<Monitor>{Monitor{0, 0, 1000, 1000, 1.0}, retina} << std::optional(retina)
        << QPoint(8, 38);
    QTest::newRow("second monitor at scale 1")
        << 3500.0 << 24.0 << QList<Monitor>{retina, Monitor{2880, 0, 1920, 1080, 1.0}} << std::optional(retina)
        << QPoint(3170, 32);
    // Here maxX is 100 + 600 − 660 − 8 = 32, less than minX 108. When the limits cross, the left
    // margin wins.
    QTest::newRow("monitor narrower than panel and margins")
        << 500.0 << 30.0 << QList<Monitor>{Monitor{100, 0, 600, 800, 1.0}} << none << QPoint(108, 38);
    // The same crossing downward: maxTop is 50 + 300 − 395 − 8 = −53, so the top margin 50 + 8 =
    // 58 wins.
    QTest::newRow("monitor lower than panel and margins")
        << 300.0 << 200.0 << QList<Monitor>{Monitor{0, 50, 1000, 300, 1.0}} << none << QPoint(8, 58);
    // With no monitor at all, scale 1 is assumed and the left margin of 8 still holds: 100 − 330 =
    // −230 becomes 8. There is no right or bottom limit.
    QTest::newRow("no monitor, left limit") << 100.0 << 10.0 << QList<Monitor>{} << none << QPoint(8, 18);
    QTest::newRow("no monitor, unscaled half width") << 1000.0 << 10.0 << QList<Monitor>{} << none << QPoint(670, 18);
    QTest::newRow("no monitor, fraction truncated") << 1000.9 << 10.9 << QList<Monitor>{} << none << QPoint(670, 18);
    // NaN counts as 0, so left is 0 − 660, held at 8, and top is 0 + 8.
    QTest::newRow("NaN point is the origin") << nan << nan << one << std::optional(retina) << QPoint(8, 8);
    // Adding the margin of 8 to an already saturated top must not overflow into a negative number.
    QTest::newRow("huge point saturates without wrapping")
        << 1e12 << 1e12 << QList<Monitor>{} << none
        << QPoint(std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::max());
}

void TestPlacement::placePanel()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QList<Monitor>, monitors);
    QFETCH(std::optional<Monitor>, primary);
    QFETCH(QPoint, expected);
    QCOMPARE(tallyfern::placePanel(x, y, monitors, primary), expected);
}

void TestPlacement::physicalMonitor_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("scale 1") << QRect(0, 0, 1920, 1080) << 1.0 << QRect(0, 0, 1920, 1080);
    // Qt keeps a screen's top-left at its native position and shrinks only its extent.
    QTest::newRow("scale 2 beside another screen") << QRect(1920, 0, 1440, 900) << 2.0 << QRect(1920, 0, 2880, 1800);
    // 1280 × 1.5 = 1920 and 720 × 1.5 = 1080.
    QTest::newRow("scale 1.5") << QRect(0, 0, 1280, 720) << 1.5 << QRect(0, 0, 1920, 1080);
}

void TestPlacement::physicalMonitor()
{
    QFETCH(QRect, geometry);
    QFETCH(double, ratio);
    QFETCH(QRect, expected);
    const Monitor m = tallyfern::physicalMonitor({geometry, ratio});
    QCOMPARE(QRect(m.x, m.y, int(m.width), int(m.height)), expected);
    QCOMPARE(m.scale, ratio);
}

void TestPlacement::pointConversion_data()
{
    QTest::addColumn<QPointF>("logical");
    QTest::addColumn<QPointF>("physical");
    QTest::newRow("first screen at scale 1") << QPointF(100, 50) << QPointF(100, 50);
    // Only the distance from the screen's corner is scaled: 1920 + (2000 − 1920) × 2 = 2080, and
    // 100 × 2 = 200.
    QTest::newRow("second screen at scale 2") << QPointF(2000, 100) << QPointF(2080, 200);
    QTest::newRow("second screen's corner") << QPointF(1920, 0) << QPointF(1920, 0);
}

void TestPlacement::pointConversion()
{
    const QList<ScreenArea> screens{{QRect(0, 0, 1920, 1080), 1.0}, {QRect(1920, 0, 1440, 900), 2.0}};
    QFETCH(QPointF, logical);
    QFETCH(QPointF, physical);
    // Each row is checked in both directions, so the two conversions have to be exact inverses on
    // these points.
    QCOMPARE(toPhysical(logical, screens), physical);
    QCOMPARE(toLogical(physical, screens), logical);
}

// Plain calculations on values, so no application object is created.
QTEST_APPLESS_MAIN(TestPlacement)
#include "test_placement.moc"
