#pragma once
// The command line's side of the control: reaches the running Tallyfern over the session bus
// through the proxy generated from its interface's description, prints what it answers and turns
// the outcome into the exit status (0 done, 1 not running, not signed in or refused, 2 bad usage).

namespace tallyfern {

struct CommandLine;

// Runs every command line but the program's own start; needs no display.
int runCommand(int argc, char **argv, const CommandLine &command);

// The second start of the program: asks the running one to open its panel.
int askRunningInstanceToOpen();

}  // namespace tallyfern
