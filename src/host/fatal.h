#pragma once

#include <string>

namespace tallyfern {

// A start-up failure the program cannot run past: the message on standard error, exit status 101.
[[noreturn]] void fatalStartup(const std::string &message);

}  // namespace tallyfern
