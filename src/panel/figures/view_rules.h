#pragma once
// Small rules the panel's views show the results of.

#include <QColor>
#include <QList>
#include <QString>
#include <utility>

namespace tallyfern {

struct HoursMinutes {
    int hours = 0;
    int minutes = 0;
    bool operator==(const HoursMinutes &) const = default;
};

// The integer at the start of a text: after any blanks, an optional sign and the digits that
// follow; 0 without digits.
int leadingInteger(const QString &text);

// What a typed duration commits: "h:mm" (or a bare number of hours); minutes kept within 0..59,
// hours at least 0; anything unreadable reads as 0.
HoursMinutes parseDurationEdit(const QString &text);

// The text a duration edit starts from: "1:05".
QString durationEditText(qint64 seconds);

// "0 entries", "1 entry", "2 entries".
QString entryCountText(int count);

// Pixel size of the totals block's values, from the lengths of the texts shown.
int totalsFontSize(const QString &hoursText, const QString &moneyText, bool showEarnings);

// A sidebar day's time: hours rounded to whole minutes, as "7:05".
QString dayTimeLabel(double hours);

// The eight project colours by name, in palette order.
const QList<std::pair<QString, QColor>> &projectPalette();

// A stored project colour as a colour: "#rrggbb" as is, a palette name by the palette, anything
// else the default.
QColor resolveProjectColor(const QString &stored);

}  // namespace tallyfern
