#include "local_day.h"

#include <QDateTime>

namespace tallyfern {

qint64 localDayStart(QDate day, const QTimeZone &zone)
{
    const QDateTime midnight(day, QTime(0, 0), zone);
    if (midnight.isValid())
        return midnight.toMSecsSinceEpoch();
    // Midnight falls into a skipped hour: the day begins where the zone's clock jumps.
    const QDateTime noonBefore(day.addDays(-1), QTime(12, 0), zone);
    return zone.nextTransition(noonBefore).atUtc.toMSecsSinceEpoch();
}

InstantRange dayRange(QDate day, const QTimeZone &zone)
{
    return {localDayStart(day, zone), localDayStart(day.addDays(1), zone) - 1};
}

InstantRange weekRange(QDate firstDay, const QTimeZone &zone)
{
    return {localDayStart(firstDay, zone), localDayStart(firstDay.addDays(7), zone) - 1};
}

}  // namespace tallyfern
