#include "week_sums.h"

#include "instant.h"
#include "row_mapping.h"

#include <QDateTime>
#include <QJsonObject>
#include <algorithm>

namespace tallyfern {

std::array<qint64, 7> weekSeconds(const QJsonArray &rows, const QTimeZone &zone)
{
    std::array<qint64, 7> seconds{};
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        const std::optional<qint64> start = parseInstant(row.value(u"start_time").toString());
        if (!start)
            continue;
        const int weekday = QDateTime::fromMSecsSinceEpoch(*start, zone).date().dayOfWeek() - 1;
        seconds[weekday] += std::max<qint64>(0, secondsFrom(row.value(u"duration_seconds")));
    }
    return seconds;
}

double weekEarnings(const QJsonArray &rows)
{
    double dollars = 0;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        const std::optional<double> rate =
            numberFrom(embeddedRow(row, QStringLiteral("projects")).value(u"rate"));
        if (!rate)
            continue;
        const qint64 seconds = std::max<qint64>(0, secondsFrom(row.value(u"duration_seconds")));
        dollars += double(seconds) / 3600.0 * *rate;
    }
    return dollars;
}

}  // namespace tallyfern
