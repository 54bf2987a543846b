#pragma once
// The running program's status object (as its Status() answers) as a person reads it, and as a
// status bar's custom module reads it. While a timer runs, the clock is counted from the status's
// `counted_from` instant, so a line can be redrawn every second without asking again.

#include <QJsonObject>
#include <QString>

namespace tallyfern {

// The running clock at `nowMs`, or the paused entry's duration; 0 for any other state.
qint64 liveElapsedSeconds(const QJsonObject &status, qint64 nowMs);

// H:MM:SS, hours not padded.
QString formatElapsed(qint64 seconds);

// "Running · Website redesign (Acme) · 1:23:45", "Paused · …", "Idle", "Not signed in".
QString statusLine(const QJsonObject &status, qint64 nowMs);

// {"text": the clock or empty, "tooltip": the status line and today's total, "class": the state:
// running, paused, idle or signed-out}, the object waybar's custom modules read. waybar reads text
// and tooltip as Pango markup: they are escaped unless `raw`.
QJsonObject barLine(const QJsonObject &status, qint64 nowMs, bool raw = false);

// Text as Pango markup shows it: & < > " ' escaped.
QString markupEscaped(const QString &text);

}  // namespace tallyfern
