#pragma once
// The prefs folder's logging category.

#include <QLoggingCategory>

namespace tallyfern {
Q_DECLARE_LOGGING_CATEGORY(lcPrefs)
}
