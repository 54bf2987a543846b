#pragma once
// The text formatters the views share.

#include <QDate>
#include <QLocale>
#include <QString>

namespace tallyfern {

// "1h 5m", or "45m" under an hour; leftover seconds are dropped.
QString formatHoursMinutes(qint64 seconds);

// "$" and the amount with exactly two fraction digits and the locale's grouping.
QString formatMoney(double amount, const QLocale &locale = QLocale());

// "Mar 5", in US English whatever the locale.
QString formatShortDate(QDate date);

// "Mar 3 – Mar 9" for the week starting on the given day.
QString formatWeekRange(QDate weekStart);

}  // namespace tallyfern
