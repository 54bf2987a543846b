/*
 * Defines the idle logging category, with debug messages off by default.
 */
#include "idle_log.h"

namespace tallyfern {
Q_LOGGING_CATEGORY(lcIdle, "tallyfern.idle", QtInfoMsg)
}
