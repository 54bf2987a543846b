#pragma once
// Instants on the wire: written as UTC ISO-8601 with milliseconds and "Z" (always 24 characters
// for years 0000-9999), read with any number of fraction digits and any offset.

#include <QString>
#include <optional>

namespace tallyfern {

QString formatInstant(qint64 msSinceEpoch);

// Milliseconds since the epoch; fraction digits past the millisecond are dropped (floor). Text
// without an offset is taken as UTC, as the backend stores instants with time zone. Anything that
// is not a valid date and time gives none.
std::optional<qint64> parseInstant(const QString &text);

}  // namespace tallyfern
