/*
 * Reads the session from four environment variables, then chooses a platform from that struct
 * alone.
 */
#include "platform_choice.h"

#include <QStringList>

namespace tallyfern {

SessionDesktop sessionDesktop()
{
    return {qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("XDG_SESSION_TYPE"),
            qEnvironmentVariable("XDG_CURRENT_DESKTOP"), qEnvironmentVariable("DISPLAY")};
}

QByteArray preferredQtPlatform(const SessionDesktop &desktop)
{
    if (!desktop.qtPlatform.isEmpty() || desktop.sessionType != QLatin1String("wayland") || desktop.x11Display.isEmpty())
        return {};
    const QStringList names = desktop.currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Whole names are compared, case included: "ubuntu:GNOME" splits into two and matches, "sway"
    // leaves the choice to Qt.
    if (!names.contains(QLatin1String("GNOME")) && !names.contains(QLatin1String("KDE")))
        return {};
    return QByteArrayLiteral("xcb;wayland");
}

}  // namespace tallyfern
