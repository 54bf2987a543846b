/*
 * Builds the tray tooltip in two steps: the text for the timer state, then a suffix while a stop
 * is waiting to be saved.
 */
#include "status_tooltip.h"

namespace tallyfern {

namespace {

// Running wins over paused. With 65 seconds and no name it gives "Timer — 1:05"; in the idle state
// name and clock are ignored.
QString shownFor(bool running, bool paused, const std::optional<QString> &name, const QString &clock,
                 bool squareSlot)
{
    const QString shown = name.value_or(QStringLiteral("Timer"));
    if (running)
        return shown + QStringLiteral(" \u2014 ") + clock;
    if (paused)
        return shown + QStringLiteral(" \u2014 paused") + (squareSlot ? QLatin1Char(' ') + clock : QString());
    return QStringLiteral("Tallyfern");
}

}  // namespace

QString statusTooltip(bool running, bool paused, const std::optional<QString> &name, const QString &clock,
                      bool squareSlot, bool stopPending)
{
    const QString shown = shownFor(running, paused, name, clock, squareSlot);
    // The suffix goes on any state's text, so an idle timer can read "Tallyfern (not saved yet)".
    return stopPending ? shown + QStringLiteral(" (not saved yet)") : shown;
}

}  // namespace tallyfern
