#pragma once

#include <QLoggingCategory>

namespace tallyfern {
// Control from other programs: the D-Bus service, the command line and the panel's endpoint.
Q_DECLARE_LOGGING_CATEGORY(lcControl)
}
