#pragma once

#include <QLoggingCategory>

namespace tallyfern {
// Idle detection: the sources the host asks and the watcher's polls.
Q_DECLARE_LOGGING_CATEGORY(lcIdle)
}
