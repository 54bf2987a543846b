/*
 * Gives update log messages a category that logging rules can filter by name.
 */
#include "update_log.h"

namespace tallyfern {
Q_LOGGING_CATEGORY(lcUpdate, "tallyfern.update")
}
