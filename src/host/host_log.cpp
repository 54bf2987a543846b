/*
 * Defines the host's logging category, with info as the lowest level enabled by default.
 */
#include "host_log.h"

Q_LOGGING_CATEGORY(lcHost, "tallyfern.host", QtInfoMsg)
