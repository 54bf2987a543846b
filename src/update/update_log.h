#pragma once

#include <QLoggingCategory>

namespace tallyfern {
// The self-update facility's log: checks, downloads, installs and relaunches.
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
}
