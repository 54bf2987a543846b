/*
 * Defines the logging category under which backend messages can be filtered.
 */
#include "backend_log.h"

namespace tallyfern {
Q_LOGGING_CATEGORY(lcBackend, "tallyfern.backend")
}
