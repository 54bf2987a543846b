/*
 * Words the tray tooltip from the timer state; running is tested before paused.
 */
#include "status_tooltip.h"

namespace tallyfern {

QString statusTooltip(bool running, bool paused, const std::optional<QString> &name, const QString &clock,
                      bool squareSlot)
{
    const QString shown = name.value_or(QStringLiteral("Timer"));
    if (running)
        return shown + QStringLiteral(" \u2014 ") + clock;
    // On a square slot 65 seconds give "Timer — paused 1:05", elsewhere "Timer — paused".
    if (paused)
        return shown + QStringLiteral(" \u2014 paused") + (squareSlot ? QLatin1Char(' ') + clock : QString());
    return QStringLiteral("Tallyfern");
}

}  // namespace tallyfern
