#pragma once
// The running program's status object (as its Status() answers) as a person reads it, and as a
// status bar's custom module reads it. While a timer runs, the clock is counted from the status's
// `counted_from` instant, so a line can be redrawn every second without asking again.

#include <QJsonObject>
#include <QString>

namespace tallyfern {

// H:MM:SS, hours not padded.
QString formatElapsed(qint64 seconds);

// "Running · Website redesign (Acme) · 1:23:45", "Paused · …", "Idle", "Not signed in".
QString statusLine(const QJsonObject &status, qint64 nowMs);

// {"text": the clock or empty, "tooltip": the status line and today's total, "class": the state},
// the object waybar's custom modules read.
QJsonObject barLine(const QJsonObject &status, qint64 nowMs);

}  // namespace tallyfern
