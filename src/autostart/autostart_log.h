#pragma once

#include <QLoggingCategory>

namespace tallyfern {
// Launch at login: the login entry and its sync with the preference.
Q_DECLARE_LOGGING_CATEGORY(lcAutostart)
}
