#pragma once

namespace tallyfern {

// Assembles the host and runs the event loop; returns the exit status that whoever ended the loop
// asked for. Fatal start-up failures end the process with status 101.
int run(int argc, char **argv);

}  // namespace tallyfern
