#pragma once
// Which part of the desktop can tell how long the user has been away (Linux).

namespace tallyfern {

enum class IdleSource {
    X11,           // the X server's MIT-SCREEN-SAVER count
    Mutter,        // GNOME's compositor, over the session bus
    IdleProtocol,  // the compositor's Wayland idle protocol (ext-idle-notify-v1 or org_kde_kwin_idle)
    None,          // nothing can tell: idle time reads 0
};

struct IdleDesktop {
    bool wayland = false;       // WAYLAND_DISPLAY is set
    bool x11 = false;           // the program talks to an X display
    bool mutter = false;        // Mutter's idle monitor answers
    bool idleProtocol = false;  // the compositor offers an idle protocol
};

// A Wayland session wins over X11: there the X display is XWayland, whose count sees only X clients.
IdleSource chooseIdleSource(const IdleDesktop &desktop);

}  // namespace tallyfern
