#pragma once
// Local calendar days as ranges of instants. A day runs from its local midnight to the last
// millisecond before the next day's midnight (23:59:59.999), so a day of a daylight-saving change
// is 23 or 25 hours long and consecutive days neither overlap nor leave a gap.

#include <QDate>
#include <QTimeZone>

namespace tallyfern {

struct InstantRange {
    qint64 startMs = 0;
    qint64 endMs = 0;  // inclusive

    bool operator==(const InstantRange &) const = default;
};

// The first instant of the day; where the zone skips local midnight, the first instant after it.
qint64 localDayStart(QDate day, const QTimeZone &zone);

InstantRange dayRange(QDate day, const QTimeZone &zone);

// The week starting at firstDay: seven calendar days from its midnight.
InstantRange weekRange(QDate firstDay, const QTimeZone &zone);

}  // namespace tallyfern
