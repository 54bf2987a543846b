/*
 * Turns durations, amounts and dates into the short texts the views show.
 */
#include "formatting.h"

namespace tallyfern {

QString formatHoursMinutes(qint64 seconds)
{
    // Whole-number division drops the rest: 3900 gives 1 and 5, so "1h 5m".
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    return h > 0 ? QStringLiteral("%1h %2m").arg(h).arg(m) : QStringLiteral("%1m").arg(m);
}

QString formatMoney(double amount, const QLocale &locale)
{
    QLocale grouped = locale;
    // Works on a copy with grouping switched back on, in case the locale passed in omits
    // separators.
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return QLatin1Char('$') + grouped.toString(amount, 'f', 2);
}

QString formatShortDate(QDate date)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(date, QStringLiteral("MMM d"));
}

QString formatWeekRange(QDate weekStart)
{
    return formatShortDate(weekStart) + QStringLiteral(" \u2013 ") + formatShortDate(weekStart.addDays(6));
}

}  // namespace tallyfern
