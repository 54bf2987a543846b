/*
 * Builds the spoken sentences from parts joined by commas, leaving out the empty ones. Times pass
 * through the duration wording, so a day and an entry row say them alike.
 */
#include "spoken_text.h"

#include <QStringList>
#include <cmath>

namespace tallyfern {

namespace {

QString counted(qint64 count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

}  // namespace

QString SpokenText::duration(qint64 seconds)
{
    // Negative input counts as 0. Seconds are cut, not rounded: 5459 gives 90 minutes, so "1 hour
    // 30 minutes".
    const qint64 minutes = std::max<qint64>(0, seconds) / 60;
    const qint64 h = minutes / 60;
    const qint64 m = minutes % 60;
    if (h == 0)
        return counted(m, "minute", "minutes");
    if (m == 0)
        return counted(h, "hour", "hours");
    return counted(h, "hour", "hours") + QLatin1Char(' ') + counted(m, "minute", "minutes");
}

QString SpokenText::hours(double hours)
{
    // Must come before the rounding, since llround has no defined result for NaN or infinity.
    if (!std::isfinite(hours) || hours <= 0)
        return duration(0);
    // Rounds to minutes before going to seconds: 1.999 hours is 119.94 minutes, so 120 and "2
    // hours".
    return duration(std::llround(hours * 60) * 60);
}

QString SpokenText::day(const QString &label, double hours, bool isToday)
{
    QStringList parts{label, SpokenText::hours(hours)};
    if (isToday)
        parts << QStringLiteral("today");
    return parts.join(QStringLiteral(", "));
}

QString SpokenText::entryRow(const QString &projectName, const QString &clientName, qint64 seconds,
                             const QString &earnings, bool running)
{
    QStringList parts{projectName};
    if (!clientName.isEmpty())
        parts << clientName;
    parts << duration(seconds);
    if (!earnings.isEmpty())
        parts << earnings;
    if (running)
        parts << QStringLiteral("running");
    return parts.join(QStringLiteral(", "));
}

}  // namespace tallyfern
