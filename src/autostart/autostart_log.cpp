/*
 * Info messages and above are on by default, debug messages off.
 */
#include "autostart_log.h"

namespace tallyfern {
Q_LOGGING_CATEGORY(lcAutostart, "tallyfern.autostart", QtInfoMsg)
}
