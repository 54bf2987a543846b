// The client side of the two idle protocols, generated from their descriptions by wayland-scanner.
// Compiled here as C++ after the headers, whose declarations give the interfaces external linkage.

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

extern "C" {
#include "ext-idle-notify-v1-protocol.inc"
#include "kde-idle-protocol.inc"
}
