#pragma once

#include <QLoggingCategory>

namespace tallyfern {
Q_DECLARE_LOGGING_CATEGORY(lcData)
}
