#pragma once
// The numbers and labels the panel shows, derived from the controller's state. The week and day
// figures are value types the views read directly; the day's rows feed the entries model.

#include "tracking_state.h"

#include <QDateTime>
#include <QLocale>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tallyfern {

struct DaySummary {
    Q_GADGET
    QML_VALUE_TYPE(daySummary)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(double hours MEMBER hours)
    Q_PROPERTY(QString timeLabel MEMBER timeLabel)
    Q_PROPERTY(bool isToday MEMBER isToday)
    Q_PROPERTY(bool isPast MEMBER isPast)
    Q_PROPERTY(bool isWeekend MEMBER isWeekend)
public:
    QString label;  // "Mon" … "Sun"
    double hours = 0;  // stored time only
    QString timeLabel;  // "7:05"; a dash for a day without any time
    bool isToday = false;
    bool isPast = false;
    bool isWeekend = false;
    bool operator==(const DaySummary &) const = default;
};

struct WeekFigures {
    Q_GADGET
    QML_VALUE_TYPE(weekFigures)
    Q_PROPERTY(QVariantList days READ dayList)
    Q_PROPERTY(double maxHours MEMBER maxHours)
    Q_PROPERTY(QString weekLabel MEMBER weekLabel)
    Q_PROPERTY(QString weekTotalLabel MEMBER weekTotalLabel)
    Q_PROPERTY(QString weekHoursLabel MEMBER weekHoursLabel)
    Q_PROPERTY(QString weekEarnings MEMBER weekEarnings)
public:
    QList<DaySummary> days;
    double maxHours = 8;
    QString weekLabel;
    QString weekTotalLabel;
    QString weekHoursLabel;
    QString weekEarnings;
    QVariantList dayList() const;
    bool operator==(const WeekFigures &) const = default;
};

struct DayFigures {
    Q_GADGET
    QML_VALUE_TYPE(dayFigures)
    Q_PROPERTY(QString dayLabel MEMBER dayLabel)
    Q_PROPERTY(QString dateLabel MEMBER dateLabel)
    Q_PROPERTY(QString entryCountText MEMBER entryCountText)
    Q_PROPERTY(QString todayHoursLabel MEMBER todayHoursLabel)
    Q_PROPERTY(QString todayEarnings MEMBER todayEarnings)
    Q_PROPERTY(bool isViewingToday MEMBER isViewingToday)
public:
    QString dayLabel;
    QString dateLabel;
    QString entryCountText;
    QString todayHoursLabel;
    QString todayEarnings;
    bool isViewingToday = false;
    bool operator==(const DayFigures &) const = default;
};

// One row of the day list.
struct EntryRowModel {
    QString id;
    QString projectName;  // cut to a length a text item lays out at once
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
    WeekFigures week;
    DayFigures day;
    QList<EntryRowModel> entries;
};

// `now` carries the local time zone the calendar is read in.
WeekFigures deriveWeekFigures(const TrackingState &state, const QDateTime &now, const QLocale &locale = QLocale());
DayFigures deriveDayFigures(const TrackingState &state, const QDateTime &now, const QLocale &locale = QLocale());
QList<EntryRowModel> deriveEntryRows(const TrackingState &state, const QDateTime &now,
                                     const QLocale &locale = QLocale());
// The running entry's row alone, as it stands in the day's rows; none when it is not listed.
std::optional<EntryRowModel> deriveActiveRow(const TrackingState &state, const QDateTime &now,
                                             const QLocale &locale = QLocale());
DerivedFigures deriveFigures(const TrackingState &state, const QDateTime &now, const QLocale &locale = QLocale());

// The day's rows as listed: the day's entries, led by a stand-in for a timer that started on the
// viewed day before its row was read back.
QList<TimeEntry> displayEntries(const TrackingState &state, bool viewingToday, qint64 nowMs);

// Backend texts longer than this are cut before they reach a text item: laying out megabytes of
// text freezes the view, and no row shows more than a line anyway.
constexpr qsizetype kMaxShownTextLength = 500;

}  // namespace tallyfern
