// The status item's picture, tooltip and click rule.

#include "status_image.h"
#include "status_tooltip.h"
#include "tray_click.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>

using namespace tallyfern;

namespace {

// Goes through the encoded PNG bytes, so the tests judge what a receiver of the image would see.
// Bytes that don't load leave a null image, and converting that gives a null image again, which
// wideImage() checks for before it reads pixels.
QImage decode(const StatusImage &image)
{
    QImage decoded;
    decoded.loadFromData(image.bytes, "PNG");
    return decoded.convertToFormat(QImage::Format_ARGB32);
}

// Both bounds are inclusive because QRect's bottom() and right() name the last row and column
// inside it: QRect(61, 0, 10, 60) covers x 61 to 70. An empty area visits nothing and returns
// false.
bool anyPixel(const QImage &image, QRect area, const std::function<bool(QColor)> &test)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixelColor(x, y)))
                return true;
    return false;
}

QColor appearanceColour(Appearance appearance)
{
    return appearance == Appearance::Dark ? QColor(Qt::white) : QColor(Qt::black);
}

}  // namespace

// QTest runs each slot once per row of the _data slot with the same name, or once if it has none.
// The slots share no members, so rows and tests can be added or reordered freely.
class TestStatusImage : public QObject {
    Q_OBJECT

private slots:
    void formatClock_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("seconds") << qint64(42) << "0:42";
        QTest::newRow("minutes") << qint64(12 * 60 + 5) << "12:05";
        QTest::newRow("last before the hour") << qint64(3599) << "59:59";
        QTest::newRow("the hour") << qint64(3600) << "1:00:00";
        QTest::newRow("hours") << qint64(3723) << "1:02:03";
        // Hours are not folded into days: 360059 s is 100 full hours and 59 s. The minutes still
        // get their two digits.
        QTest::newRow("beyond a day") << qint64(100 * 3600 + 59) << "100:00:59";
    }
    void formatClock()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        // The qualification is needed: inside the class, the plain name finds this test slot and
        // not the function under test.
        QCOMPARE(tallyfern::formatClock(seconds), text);
    }

    void wideImage_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("text");
        // The enum travels as int and is cast back in the test. The type here and the one in
        // QFETCH must stay the same, or QTest aborts the run.
        QTest::addColumn<int>("appearance");
        QTest::newRow("idle, light") << false << "" << int(Appearance::Light);
        QTest::newRow("idle, dark") << false << "" << int(Appearance::Dark);
        // Paused and idle both have running false; only a non-empty text tells them apart, and it
        // is what makes the image wider than the glyph.
        QTest::newRow("paused, light") << false << "0:00" << int(Appearance::Light);
        QTest::newRow("paused, dark") << false << "12:05" << int(Appearance::Dark);
        QTest::newRow("running, light") << true << "59:59" << int(Appearance::Light);
        QTest::newRow("running, dark") << true << "1:00:00" << int(Appearance::Dark);
    }
    void wideImage()
    {
        QFETCH(bool, running);
        QFETCH(QString, text);
        QFETCH(int, appearance);
        const QColor fore = appearance == int(Appearance::Dark) ? QColor(Qt::white) : QColor(Qt::black);

        const StatusImage image = renderStatusImage(running, text, Appearance(appearance));
        const QImage pixels = decode(image);
        QVERIFY(!pixels.isNull());
        QCOMPARE(pixels.height(), 60);
        QVERIFY(pixels.hasAlphaChannel());

        // The expected width is measured with the font the renderer offers, so it holds whatever
        // font the machine has. An advance of 80.3 gives w = 81, a width of 72 + 81 + 12 = 165 and
        // an iconFraction of 66 / 165 = 0.4. The 66 is the middle of the gap between the glyph's
        // 60 pixels and the text at 72.
        const int w = text.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(statusTextFont()).horizontalAdvance(text)));
        const int width = text.isEmpty() ? 60 : 72 + w + 12;
        QCOMPARE(pixels.width(), width);
        QCOMPARE(image.iconFraction, text.isEmpty() ? 1.0 : 66.0 / width);

        if (running) {
            // The tile and bar colours are the same constants for both appearances; only the
            // triangle and the text follow the appearance.
            QCOMPARE(pixels.pixelColor(30, 4), QColor(0xdf, 0xea, 0x86));  // tile
            QCOMPARE(pixels.pixelColor(22, 30), QColor(0x2c, 0x25, 0x32));  // left bar
            QCOMPARE(pixels.pixelColor(38, 30), QColor(0x2c, 0x25, 0x32));  // right bar
            QCOMPARE(pixels.pixelColor(30, 30), QColor(0xdf, 0xea, 0x86));  // between the bars
        } else {
            QCOMPARE(pixels.pixelColor(24, 30), fore);                 // inside the triangle
            QCOMPARE(pixels.pixelColor(50, 30).alpha(), 0);            // right of its tip
            QCOMPARE(pixels.pixelColor(5, 5).alpha(), 0);              // no tile
        }
        // The gap between glyph and text stays clear; the text is drawn in the appearance colour.
        if (!text.isEmpty()) {
            // Covers x 61 to 70. Columns 60 and 71, right beside the glyph and the text, are left
            // out of the check.
            QVERIFY(!anyPixel(pixels, QRect(61, 0, 10, 60), [](QColor c) { return c.alpha() > 0; }));
            // Asks for one exact match, so at least one pixel of the text must be fully covered.
            QVERIFY(anyPixel(pixels, QRect(72, 0, w, 60), [&](QColor c) { return c == fore; }));
            // Edges are antialiased: judge the colour of the well-covered pixels only.
            QVERIFY(!anyPixel(pixels, QRect(72, 0, width - 72, 60), [&](QColor c) {
                // The three channel differences are summed, so the scale runs from 0 to 765.
                // Against white, (252, 253, 253) differs by 7 and passes, while (250, 253, 253)
                // differs by 9 and fails.
                return c.alpha() >= 128 && std::abs(c.red() - fore.red()) + std::abs(c.green() - fore.green())
                                                   + std::abs(c.blue() - fore.blue()) > 8;
            }));
        }
    }

    void clockGainsAWidthAtTheHour()
    {
        // Only the text differs between the two images, "59:59" against "1:00:00", so any change
        // in width comes from the added hour field.
        const int before = decode(renderStatusImage(true, tallyfern::formatClock(3599), Appearance::Light)).width();
        const int after = decode(renderStatusImage(true, tallyfern::formatClock(3600), Appearance::Light)).width();
        QVERIFY2(after > before, qPrintable(QStringLiteral("%1 → %2").arg(before).arg(after)));
    }

    void squareImage_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("idle or paused") << false;
        QTest::newRow("running") << true;
    }
    void squareImage()
    {
        QFETCH(bool, running);
        const StatusImage image = renderGlyphImage(running, Appearance::Dark);
        const QImage pixels = decode(image);
        QCOMPARE(pixels.size(), QSize(60, 60));
        QCOMPARE(image.iconFraction, 1.0);
        // One pixel tells the two glyphs apart: (24, 30) lies in the left bar when running and
        // inside the triangle otherwise.
        QCOMPARE(pixels.pixelColor(24, 30), running ? QColor(0x2c, 0x25, 0x32) : QColor(Qt::white));
    }

    // A tray's bar has its own colour, light or dark whatever the program's appearance: the glyph's
    // edge on a tray slot is an outline that stands out from the bar where the fill does not.
    void squareGlyphReadsOnAnyBar_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("appearance");
        QTest::addColumn<QColor>("bar");
        QTest::addColumn<QPoint>("edge");  // a pixel of the outline
        QTest::addColumn<QColor>("edgeColour");
        QTest::addColumn<QPoint>("fill");
        const QColor light(0xee, 0xee, 0xee);
        const QColor dark(0x22, 0x22, 0x22);
        const QColor ink(0x2c, 0x25, 0x32);
        const QPoint left(13, 30);  // 3 pixels left of the triangle's left edge
        const QPoint fill(24, 30);
        // For the triangle the outline is the opposite of the fill, so the expected edge colour
        // depends on the appearance and not on the bar.
        QTest::newRow("black triangle, light bar") << false << int(Appearance::Light) << light << left << QColor(Qt::white) << fill;
        QTest::newRow("black triangle, dark bar") << false << int(Appearance::Light) << dark << left << QColor(Qt::white) << fill;
        QTest::newRow("white triangle, light bar") << false << int(Appearance::Dark) << light << left << QColor(Qt::black) << fill;
        QTest::newRow("white triangle, dark bar") << false << int(Appearance::Dark) << dark << left << QColor(Qt::black) << fill;
        QTest::newRow("tile, light bar") << true << int(Appearance::Light) << light << QPoint(1, 30) << ink << QPoint(8, 30);
        QTest::newRow("tile, dark bar") << true << int(Appearance::Dark) << dark << QPoint(1, 30) << ink << QPoint(8, 30);
        QTest::newRow("tile's top edge") << true << int(Appearance::Light) << light << QPoint(30, 2) << ink << QPoint(30, 6);
    }
    void squareGlyphReadsOnAnyBar()
    {
        QFETCH(bool, running);
        QFETCH(int, appearance);
        QFETCH(QColor, bar);
        QFETCH(QPoint, edge);
        QFETCH(QColor, edgeColour);
        QFETCH(QPoint, fill);
        QImage onBar(60, 60, QImage::Format_ARGB32);
        onBar.fill(bar);
        {
            // The block destroys the painter, which ends the painting before the pixels are read.
            // Drawing blends by alpha, so the bar shows through wherever the glyph is transparent.
            QPainter painter(&onBar);
            painter.drawImage(0, 0, decode(renderGlyphImage(running, Appearance(appearance))));
        }
        // On the light bar a white outline scores 3 × 17 = 51 and the black fill 3 × 238 = 714, so
        // the fill carries the row. On the dark bar the black fill scores only 102 and the white
        // outline 663.
        const auto contrast = [&](QColor c) {
            return std::abs(c.red() - bar.red()) + std::abs(c.green() - bar.green()) + std::abs(c.blue() - bar.blue());
        };
        // An exact match also means the outline is opaque at this pixel; otherwise the bar's
        // colour would be mixed in.
        QCOMPARE(onBar.pixelColor(edge), edgeColour);
        const QColor filled = onBar.pixelColor(fill);
        QCOMPARE(filled, running ? QColor(0xdf, 0xea, 0x86) : appearanceColour(Appearance(appearance)));
        // Outline or fill, one of them stands out from the bar by at least 300 of 765.
        QVERIFY2(std::max(contrast(onBar.pixelColor(edge)), contrast(filled)) >= 300,
                 qPrintable(QStringLiteral("%1 / %2").arg(contrast(onBar.pixelColor(edge))).arg(contrast(filled))));
    }

    void glyphHit_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("rectW");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<double>("iconFraction");
        QTest::addColumn<bool>("hit");
        // Item at x 1000, 200 wide; iconFraction 66/200 = 0.33 puts the boundary at x 1066.
        QTest::newRow("idle: anywhere") << 1190.0 << 200.0 << false << false << 1.0 << true;
        QTest::newRow("running: on the glyph") << 1010.0 << 200.0 << true << false << 0.33 << true;
        // The boundary itself belongs to the glyph: 66 / 200 is exactly the fraction, and half a
        // pixel further is a miss.
        QTest::newRow("running: exactly on the boundary") << 1066.0 << 200.0 << true << false << 0.33 << true;
        QTest::newRow("running: just past it") << 1066.5 << 200.0 << true << false << 0.33 << false;
        QTest::newRow("paused: on the text") << 1150.0 << 200.0 << false << true << 0.33 << false;
        // Without a width no boundary can be worked out, so the click counts as on the glyph even
        // though x lies far to the right.
        QTest::newRow("unknown width") << 1150.0 << 0.0 << true << false << 0.33 << true;
        QTest::newRow("square slot") << 1199.0 << 200.0 << true << false << 1.0 << true;
    }
    void glyphHit()
    {
        QFETCH(double, x);
        QFETCH(double, rectW);
        QFETCH(bool, running);
        QFETCH(bool, paused);
        QFETCH(double, iconFraction);
        QFETCH(bool, hit);
        const TrayClickPayload click = TrayClickPayload::fromJson(
            {{"x", x}, {"y", 10}, {"rect_x", 1000}, {"rect_y", 0}, {"rect_w", rectW}, {"rect_h", 24}});
        QCOMPARE(isGlyphHit(click, running, paused, iconFraction), hit);
    }

    void malformedPayloadReadsAsZero()
    {
        // Text is not parsed as a number, so "12" reads as 0 just like null. The zero width then
        // makes the click a glyph hit in spite of the small fraction of 0.2, as in the "unknown
        // width" row.
        const TrayClickPayload click = TrayClickPayload::fromJson({{"x", "12"}, {"rect_w", QJsonValue::Null}});
        QCOMPARE(click.x, 0.0);
        QCOMPARE(click.rectW, 0.0);
        QVERIFY(isGlyphHit(click, true, false, 0.2));
    }

    void tooltip_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("hasName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("square");
        QTest::addColumn<QString>("tooltip");
        // This column is added after the expected tooltip, so its value comes last in each row;
        // values are matched to columns by order.
        QTest::addColumn<bool>("stopPending");
        QTest::newRow("idle") << false << false << false << "" << false << "Tallyfern" << false;
        QTest::newRow("running") << true << false << true << "Acme" << false << "Acme \u2014 12:05" << false;
        QTest::newRow("paused") << false << true << true << "Acme" << false << "Acme \u2014 paused" << false;
        // A square slot has no room for the clock in its picture, so the tooltip adds the time
        // while paused. On a wide slot the paused tooltip leaves it out.
        QTest::newRow("paused, square slot") << false << true << true << "Acme" << true << "Acme \u2014 paused 12:05" << false;
        QTest::newRow("no name at all") << true << false << false << "" << false << "Timer \u2014 12:05" << false;
        QTest::newRow("empty name stays empty") << false << true << true << "" << false << " \u2014 paused" << false;
        QTest::newRow("paused, stop not saved yet") << false << true << true << "Acme" << false
                                                    << "Acme \u2014 paused (not saved yet)" << true;
        QTest::newRow("running again, earlier stop not saved yet") << true << false << true << "Acme" << false
                                                                   << "Acme \u2014 12:05 (not saved yet)" << true;
    }
    void tooltip()
    {
        QFETCH(bool, running);
        QFETCH(bool, paused);
        QFETCH(bool, hasName);
        QFETCH(QString, name);
        QFETCH(bool, square);
        QFETCH(QString, tooltip);
        QFETCH(bool, stopPending);
        // A QString column can't say "no name", so hasName carries that. An absent name falls back
        // to "Timer", while an empty one is kept as it is.
        const std::optional<QString> projectName = hasName ? std::optional(name) : std::nullopt;
        QCOMPARE(statusTooltip(running, paused, projectName, QStringLiteral("12:05"), square, stopPending), tooltip);
    }
};

// Measuring and drawing text needs a GUI application object, which this macro creates before it
// runs the slots.
QTEST_MAIN(TestStatusImage)
#include "test_status_image.moc"
