#pragma once
// The numbers and labels the panel shows, recomputed from the controller's state on every rebuild.

#include "tracking_state.h"

#include <QDateTime>
#include <QLocale>

namespace tallyfern {

struct DaySummary {
    QString label;  // "Mon" … "Sun"
    double hours = 0;  // stored time only
    bool isToday = false;
    bool isPast = false;
    bool isWeekend = false;
    bool operator==(const DaySummary &) const = default;
};

struct EntryRowModel {
    QString id;
    QString projectName;
    QString clientName;
    qint64 durationSeconds = 0;
    QString durationLabel;
    QString earnings;
    bool isActive = false;
    bool isLast = false;
    QString color;  // as stored
    bool operator==(const EntryRowModel &) const = default;
};

struct DerivedFigures {
    QList<DaySummary> days;
    double maxHours = 8;
    QList<EntryRowModel> entries;
    QString todayHoursLabel;
    QString todayEarnings;
    QString weekHoursLabel;
    QString weekEarnings;
    QString weekLabel;
    QString weekTotalLabel;
    QString dayLabel;
    QString dateLabel;
    bool isViewingToday = false;
};

// `now` carries the local time zone the calendar is read in.
DerivedFigures deriveFigures(const TrackingState &state, const QDateTime &now, const QLocale &locale = QLocale());

// The day's rows as listed: the day's entries, led by a stand-in for a timer that started on the
// viewed day before its row was read back.
QList<TimeEntry> displayEntries(const TrackingState &state, bool viewingToday, qint64 nowMs);

}  // namespace tallyfern
