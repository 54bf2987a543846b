// The data API's answers as the program reads them: the status and the body, then every row
// mapped into the records and the figures built from them.
#include "day_clipping.h"
#include "fuzz_support.h"
#include "local_day.h"
#include "reply_reading.h"
#include "row_mapping.h"
#include "week_sums.h"

#include <cmath>

using namespace tallyfern;

namespace {

// Maps one row as an entry, a project and a client in turn, whatever table it resembles, so each
// mapper also meets fields of the wrong shape.
void checkRecords(const QJsonObject &row)
{
    const TimeEntry entry = mapTimeEntry(row);
    // A rate is either absent or a finite nonzero number, never a stored zero.
    FUZZ_CHECK(!entry.rate || (*entry.rate != 0 && std::isfinite(*entry.rate)));
    const Project project = mapProject(row);
    FUZZ_CHECK(!project.rate || (*project.rate != 0 && std::isfinite(*project.rate)));
    mapClient(row);

    // Ten years of 365.25 days are 315,576,000 seconds; the extra one leaves room for rounding.
    constexpr qint64 tenYears = qint64(10 * 365.25 * 24 * 3600) + 1;
    FUZZ_CHECK(std::abs(entry.duration_seconds) <= tenYears);
    const QTimeZone zone("Europe/Berlin");
    // Clocks go forward in Berlin on this date, so the day has 23 hours, or 82,800 seconds.
    const InstantRange day = dayRange(QDate(2024, 3, 31), zone);
    const qint64 now = day.startMs + 13 * 3600 * 1000;
    const qint64 shown = secondsOnDay(entry, day, now);
    // A negative duration is allowed, hence the absolute values; the day's length is the other
    // bound because an entry may count by its clipped span instead of its stored duration.
    FUZZ_CHECK(std::abs(shown) <= std::max(std::abs(entry.duration_seconds), (day.endMs - day.startMs) / 1000 + 1));
    numberFrom(row.value(u"default_rate"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Input: the status on the first line, the body after it.
    const fuzz::Parts input = fuzz::partsOf(data, size);
    // A first line that is not a number gives status 0.
    const DataReply reply{input.first.toInt(), input.rest, {}, false};
    const DataError error = DataError::fromReply(reply);
    error.reason();
    error.toLogText();

    const DataResult<QJsonArray> rows = readRows(reply);
    FUZZ_CHECK(!rows.ok() || reply.ok());
    if (rows.ok()) {
        // An element that is not an object becomes an empty one, so the mappers also see rows
        // without fields.
        for (const QJsonValue &row : rows.value())
            checkRecords(row.toObject());
        PendingEffects pending;
        pending.durations.insert(QStringLiteral("a"), 3600);
        pending.deleted.insert(QStringLiteral("b"));
        const QTimeZone zone("America/New_York");
        for (const qint64 sum : weekSeconds(rows.value(), zone, pending))
            FUZZ_CHECK(sum >= 0);
        weekEarnings(rows.value(), pending);
    }
    const DataResult<std::optional<QJsonObject>> one = readAtMostOneRow(reply);
    // Success may still mean no row, so both conditions are needed before dereferencing.
    if (one.ok() && one.value())
        checkRecords(*one.value());
    const DataResult<QJsonObject> object = readObject(reply);
    if (object.ok())
        checkRecords(object.value());
    return 0;
}
