#pragma once
// The logging category of the data folder.

#include <QLoggingCategory>

namespace tallyfern {
Q_DECLARE_LOGGING_CATEGORY(lcData)
}
