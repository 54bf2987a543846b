#pragma once
// How the idle prompt names the time away.

#include <QString>

namespace tallyfern {

// Whole minutes of an idle stretch, rounded to the nearest minute (halves upwards); never negative.
int idleMinutes(qint64 seconds);

// "1 minute", "12 minutes" below an hour; "1h 5m" from one hour on.
QString idleMinutesLabel(int minutes);

}  // namespace tallyfern
