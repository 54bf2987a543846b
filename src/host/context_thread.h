#pragma once

#include "app_context.h"

namespace tallyfern {

// Builds the application context on its own thread with an 8 MiB stack and joins it. Any failure is
// fatal: a message on standard error and exit status 101.
AppContext buildContextOnThread();

}  // namespace tallyfern
