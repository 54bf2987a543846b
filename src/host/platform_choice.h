#pragma once
// Which of Qt's platforms the program starts on. On GNOME's and KDE's Wayland sessions a Wayland
// client cannot place its window: Mutter puts the panel at the top middle of the output, KWin in
// its centre, both far from the tray item on the right. Through XWayland both honour the position
// an X11 window asks for, so there the program runs on Qt's xcb platform, with Wayland as the
// fallback should XWayland not answer. Sway, which centres XWayland windows too, keeps Wayland and
// its own placement; any other desktop keeps Qt's choice, as does a platform the user has chosen.

#include <QByteArray>
#include <QString>

namespace tallyfern {

struct SessionDesktop {
    QString qtPlatform;      // QT_QPA_PLATFORM
    QString sessionType;     // XDG_SESSION_TYPE
    QString currentDesktop;  // XDG_CURRENT_DESKTOP: a colon-separated list of names
    QString x11Display;      // DISPLAY: XWayland's, on a Wayland session
};

SessionDesktop sessionDesktop();

// The value for QT_QPA_PLATFORM, or empty to leave the choice to Qt.
QByteArray preferredQtPlatform(const SessionDesktop &desktop);

}  // namespace tallyfern
