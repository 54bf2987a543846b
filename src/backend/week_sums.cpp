/*
 * Adds rows up into seconds per weekday and into earnings. Both sums take a row's seconds from one
 * helper, so waiting writes and negative durations count alike in each.
 */
#include "week_sums.h"

#include "instant.h"
#include "row_mapping.h"

#include <QDateTime>
#include <QJsonObject>
#include <algorithm>

namespace tallyfern {

namespace {

// The row's seconds once waiting writes are delivered; none for a row they delete.
std::optional<qint64> secondsOf(const QJsonObject &row, const PendingEffects &pending)
{
    const QString id = row.value(u"id").toString();
    if (pending.deleted.contains(id))
        return std::nullopt;
    // A pending duration replaces the stored one and is not added to it: 600 stored and 900
    // pending count as 900.
    const qint64 seconds = pending.durations.value(id, secondsFrom(row.value(u"duration_seconds")));
    return std::max<qint64>(0, seconds);
}

}  // namespace

std::array<qint64, 7> weekSeconds(const QJsonArray &rows, const QTimeZone &zone, const PendingEffects &pending)
{
    std::array<qint64, 7> seconds{};
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        const std::optional<qint64> start = parseInstant(row.value(u"start_time").toString());
        const std::optional<qint64> counted = secondsOf(row, pending);
        if (!start || !counted)
            continue;
        // The zone decides the day: a start on Sunday at 23:30 UTC falls on Monday one hour
        // further east. dayOfWeek() runs from 1 to 7, so Monday becomes index 0.
        const int weekday = QDateTime::fromMSecsSinceEpoch(*start, zone).date().dayOfWeek() - 1;
        seconds[weekday] += *counted;
    }
    return seconds;
}

double weekEarnings(const QJsonArray &rows, const PendingEffects &pending)
{
    double dollars = 0;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        const std::optional<double> rate =
            numberFrom(embeddedRow(row, QStringLiteral("projects")).value(u"rate"));
        const std::optional<qint64> seconds = secondsOf(row, pending);
        if (!rate || !seconds)
            continue;
        // 5400 seconds at a rate of 80 add 120. The start is not read here, so a row weekSeconds()
        // leaves out can still earn.
        dollars += double(*seconds) / 3600.0 * *rate;
    }
    return dollars;
}

}  // namespace tallyfern
