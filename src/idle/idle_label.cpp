/*
 * Rounds idle seconds to whole minutes and words them for display.
 */
#include "idle_label.h"

#include <algorithm>
#include <limits>

namespace tallyfern {

int idleMinutes(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    // 89 seconds give 1 and 90 give 2. Testing the remainder avoids adding 30 first, which could
    // overflow near the 64-bit limit.
    const qint64 minutes = seconds / 60 + (seconds % 60 >= 30 ? 1 : 0);
    return int(std::min<qint64>(minutes, std::numeric_limits<int>::max()));
}

QString idleMinutesLabel(int minutes)
{
    if (minutes < 60)
        return QStringLiteral("%1 %2").arg(minutes).arg(minutes == 1 ? QLatin1String("minute") : QLatin1String("minutes"));
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

}  // namespace tallyfern
