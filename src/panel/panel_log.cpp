#include "panel_log.h"

namespace tallyfern {
Q_LOGGING_CATEGORY(lcPanel, "tallyfern.panel")
}
