/*
 * Maps the probed facts to one source, keeping no state.
 */
#include "idle_source.h"

namespace tallyfern {

IdleSource chooseIdleSource(const IdleDesktop &desktop)
{
    if (desktop.wayland) {
        // Mutter goes ahead of an idle protocol when both are present.
        if (desktop.mutter)
            return IdleSource::Mutter;
        return desktop.idleProtocol ? IdleSource::IdleProtocol : IdleSource::None;
    }
    return desktop.x11 ? IdleSource::X11 : IdleSource::None;
}

}  // namespace tallyfern
