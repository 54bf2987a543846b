#pragma once
// Backend rows into the program's records. Rows come from outside: a member of an unexpected
// type counts as missing, never as a crash.

#include "records.h"

#include <QJsonObject>
#include <QJsonValue>
#include <optional>

namespace tallyfern {

// A JSON number or numeric text; none for anything else, for values that are not finite and
// for magnitudes above a billion: every number read this way is a rate or a duration, and no
// real one comes near that (a figure built on 1e308 would show as infinite).
std::optional<double> numberFrom(const QJsonValue &value);

// A whole number of seconds; 0 when missing, not a number, or more than ten years long.
qint64 secondsFrom(const QJsonValue &value);

// An embedded many-to-one row: an object, or the first element when it arrives as a list.
// Empty when there is none.
QJsonObject embeddedRow(const QJsonObject &row, const QString &name);

TimeEntry mapTimeEntry(const QJsonObject &row);
Project mapProject(const QJsonObject &row);
Client mapClient(const QJsonObject &row);

}  // namespace tallyfern
