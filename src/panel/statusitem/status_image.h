#pragma once
// The status item's picture: the glyph (play triangle, or pause bars on a tile) and the clock text.

#include <QByteArray>
#include <QFont>
#include <QString>

namespace tallyfern {

enum class Appearance { Light, Dark };

struct StatusImage {
    QByteArray bytes;     // PNG, 8-bit RGBA
    double iconFraction;  // share of the width, from the left, that is the glyph
};

// The clock font: Geist at weight 600, 38 px, with the system's sans-serif faces behind it.
QFont statusTextFont();

// Wide form, for hosts that show the image at its own width: glyph, then the text from x 72.
StatusImage renderStatusImage(bool running, const QString &text, Appearance appearance,
                              const QFont &font = statusTextFont());

// Square form, for tray slots of fixed square size: the 60 × 60 glyph alone, outlined so that it
// reads on light and dark bars alike; every click on it is a glyph click.
StatusImage renderGlyphImage(bool running, Appearance appearance);

// h:mm:ss from one hour on, else m:ss.
QString formatClock(qint64 seconds);

}  // namespace tallyfern
