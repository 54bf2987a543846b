#pragma once
// The logging category of the panel folder.

#include <QLoggingCategory>

namespace tallyfern {
Q_DECLARE_LOGGING_CATEGORY(lcPanel)
}
