/*
 * Prints one prefixed line to standard error and ends the process at once, without running
 * destructors or atexit handlers.
 */
#include "fatal.h"

#include <cstdio>
#include <cstdlib>

namespace tallyfern {

void fatalStartup(const std::string &message)
{
    std::fprintf(stderr, "tallyfern: %s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace tallyfern
