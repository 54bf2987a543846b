#pragma once

#include <QLoggingCategory>

// Debug lines are off unless enabled, e.g. QT_LOGGING_RULES="tallyfern.host.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcHost)
