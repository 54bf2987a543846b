#pragma once
// The data folder's logging category.

#include <QLoggingCategory>

namespace tallyfern {
Q_DECLARE_LOGGING_CATEGORY(lcData)
}
