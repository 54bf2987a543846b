/*
 * Defines the lcData logging category under the name "tallyfern.data", for filter rules.
 */
#include "data_log.h"

namespace tallyfern {
Q_LOGGING_CATEGORY(lcData, "tallyfern.data")
}
