#include "status_image.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace tallyfern {

namespace {

constexpr int imageHeight = 60;
constexpr int glyphSize = 60;
constexpr int textStart = 72;
constexpr int textMargin = 12;
// Halfway between the glyph's right edge at 60 and the text's start at 72, so the gap is split
// between the two click areas.
constexpr double glyphZone = 66;
const QColor citron(0xdf, 0xea, 0x86);
const QColor ink(0x2c, 0x25, 0x32);

// The outline of the glyph on a tray slot, in pixels of the 60-pixel glyph: about 1.5 pixels once a
// tray host shrinks the glyph into its 22-pixel slot.
constexpr double outline = 4;

QColor appearanceColor(Appearance appearance)
{
    return appearance == Appearance::Dark ? QColor(Qt::white) : QColor(Qt::black);
}

QColor otherAppearanceColor(Appearance appearance)
{
    return appearanceColor(appearance == Appearance::Dark ? Appearance::Light : Appearance::Dark);
}

// `outlined`: the tile gets an ink edge and the triangle an outline of the other appearance colour,
// so that either reads on a bar of any colour (a tray's bar follows its own theme, not the program's).
void drawGlyph(QPainter &painter, bool running, Appearance appearance, bool outlined = false)
{
    painter.setPen(Qt::NoPen);
    if (running) {
        if (outlined) {
            painter.setBrush(ink);
            painter.drawRoundedRect(QRectF(0, 0, glyphSize, glyphSize), 14, 14);
        }
        const double inset = outlined ? outline : 0;
        painter.setBrush(citron);
        painter.drawRoundedRect(QRectF(inset, inset, glyphSize - 2 * inset, glyphSize - 2 * inset), 14 - inset,
                                14 - inset);
        painter.setBrush(ink);
        painter.drawRoundedRect(QRectF(17, 14, 10, 32), 4, 4);
        painter.drawRoundedRect(QRectF(33, 14, 10, 32), 4, 4);
    } else {
        QPainterPath triangle;
        triangle.moveTo(16, 14);
        triangle.lineTo(16, 46);
        triangle.lineTo(44.4, 30);
        triangle.closeSubpath();
        if (outlined)  // a stroke twice as wide, half of it then covered by the fill: it lies outside
            painter.strokePath(triangle, QPen(otherAppearanceColor(appearance), 2 * outline, Qt::SolidLine,
                                              Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(triangle, appearanceColor(appearance));
    }
}

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage blank(int width)
{
    QImage image(width, imageHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so the fill has to come before painting.
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

QFont statusTextFont()
{
    QFont font(QStringLiteral("Geist"));
    font.setFamilies({QStringLiteral("Geist"), QFont().defaultFamily(), QStringLiteral("sans-serif")});
    // Pixels, not points: the canvas has a fixed height of 60, and a point size would vary with
    // the screen's resolution.
    font.setPixelSize(38);
    font.setWeight(QFont::DemiBold);
    return font;
}

StatusImage renderStatusImage(bool running, const QString &text, Appearance appearance, const QFont &font)
{
    const QFontMetricsF metrics(font);
    const int textWidth = text.isEmpty() ? 0 : int(std::ceil(metrics.horizontalAdvance(text)));
    // A text 100 px wide gives 72 + 100 + 12 = 184; the advance is rounded up so that its last
    // pixel column fits.
    const int width = text.isEmpty() ? glyphSize : textStart + textWidth + textMargin;

    QImage image = blank(width);
    {
        // The inner block ends the painter before the image is encoded.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawGlyph(painter, running, appearance);
        if (!text.isEmpty()) {
            painter.setFont(font);
            painter.setPen(appearanceColor(appearance));
            // Vertical middle of the text at y 31.
            const double baseline = 31 + (metrics.ascent() - metrics.descent()) / 2;
            painter.drawText(QPointF(textStart, baseline), text);
        }
    }
    // At width 184 the glyph's share is 66 / 184, about 0.36; a longer clock makes it smaller.
    // Without text the whole picture is glyph.
    return {encodePng(image), text.isEmpty() ? 1.0 : glyphZone / width};
}

StatusImage renderGlyphImage(bool running, Appearance appearance)
{
    QImage image = blank(glyphSize);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawGlyph(painter, running, appearance, true);
    }
    return {encodePng(image), 1.0};
}

QString formatClock(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // 3725 seconds give "1:02:05" and 65 give "1:05"; the leading part is not padded.
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(two(m), two(s))
                 : QStringLiteral("%1:%2").arg(m).arg(two(s));
}

}  // namespace tallyfern
