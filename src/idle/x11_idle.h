#pragma once

#include <QtGlobal>

namespace tallyfern {

// Whether the program talks to an X display.
bool hasX11Display();

// Seconds since the last input on the X display (MIT-SCREEN-SAVER); 0 without X or the extension.
quint64 x11IdleSeconds();

}  // namespace tallyfern
