/*
 * Defines the logging category lcUi, filtered by the name tallyfern.ui.
 */
#include "ui_log.h"

namespace tallyfern {
Q_LOGGING_CATEGORY(lcUi, "tallyfern.ui")
}
