#pragma once
// Weeks start on Monday; weekday indexes run Monday 0 to Sunday 6.

#include <QDate>

namespace tallyfern {

inline int weekdayIndex(QDate date)
{
    return date.dayOfWeek() - 1;
}

inline QDate weekStartOf(QDate date)
{
    return date.addDays(-weekdayIndex(date));
}

}  // namespace tallyfern
