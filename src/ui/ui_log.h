#pragma once
// The ui folder's logging category.

#include <QLoggingCategory>

namespace tallyfern {
Q_DECLARE_LOGGING_CATEGORY(lcUi)
}
