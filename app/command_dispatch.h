// Chooses what a run does from its command line and the board vendor, and
// decides the exit status.
#pragma once

#include <cstdint>

#include "receiver/exit_status.h"

// The run after the console and the log are set up: "/?" shows the usage
// and touches nothing else; any other command line takes the receiver's
// lock when its command reaches the receiver, prepares the board and
// dispatches. The version query ends the process itself.
ExitStatus RunCommandLine(int32_t argumentCount, char** arguments);

// No argument queries the version, one argument updates (or, with no
// supported board, says so and queries), two or more show the usage.
ExitStatus DispatchCommand(int32_t argumentCount, char** arguments, int32_t boardVendor);
