/*
 * Sets up the logging category named tallyfern.panel.
 */
#include "panel_log.h"

Q_LOGGING_CATEGORY(lcPanel, "tallyfern.panel")
