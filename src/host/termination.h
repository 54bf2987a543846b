#pragma once

namespace tallyfern {

// SIGTERM and SIGINT (a session logout, Ctrl+C in a terminal) end the event loop with status 0.
void quitOnTermination();

}  // namespace tallyfern
