/*
 * Defines the category under which the preference code logs its messages.
 */
#include "prefs_log.h"

namespace tallyfern {
Q_LOGGING_CATEGORY(lcPrefs, "tallyfern.prefs")
}
