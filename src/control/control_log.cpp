/*
 * Defines the control logging category, with debug messages off by default.
 */
#include "control_log.h"

namespace tallyfern {
Q_LOGGING_CATEGORY(lcControl, "tallyfern.control", QtInfoMsg)
}
