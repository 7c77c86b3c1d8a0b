// The no-argument command: prints the banner and, on an NVIDIA board, the
// receiver's firmware version, waits for a key and ends the process.
#pragma once

#include "receiver/exit_status.h"

// Returns NothingWritten, printing why, only when the register-access
// library cannot be loaded or no chip is found on an NVIDIA board. Otherwise
// it ends the process after its key wait: Done when the version was read
// (NVIDIA) or the banner shown (AMD), NothingWritten when the read failed or
// there is no supported board.
ExitStatus QueryReceiverVersion();
