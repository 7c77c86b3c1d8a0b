// The receiver for this run alone: a command that reaches it takes the
// machine-wide lock (platform/receiver_lock.h) before anything touches the
// board, and a run that finds it held leaves the board alone.
#pragma once

#include <cstdint>

// For the commands that reach the receiver (the version query, with no
// argument, and the update, with one), takes the lock. False when another
// run holds it: the refusal is printed, and the run must end at once with
// ExitStatus::ReceiverInUse, before any driver call, register access or key wait.
// True otherwise, also when the system could not make the lock at all: the
// run goes on as it would without one, and the log says why.
bool ClaimReceiver(int32_t argumentCount);
