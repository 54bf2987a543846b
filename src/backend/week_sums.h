#pragma once
// The sums of one week's rows, each row counted wholly on the local weekday it started.

#include <QJsonArray>
#include <QTimeZone>
#include <array>

namespace tallyfern {

// Seconds per weekday, Monday first, from rows with "start_time" and "duration_seconds".
// Negative durations count as 0; rows whose start cannot be read are left out.
std::array<qint64, 7> weekSeconds(const QJsonArray &rows, const QTimeZone &zone);

// Dollars, unrounded, from rows with "duration_seconds" and the embedded project's "rate".
// A row without a project or without a rate adds nothing.
double weekEarnings(const QJsonArray &rows);

}  // namespace tallyfern
