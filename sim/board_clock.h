// The board's clock as the tool's pauses meet it. The POSIX platform layer
// (the build that runs on this board only, never shipped) hands each pause
// to SimClockSleep, found by name in the board's library once a stand-in has
// brought that library into the process. With the scenario's
// "clock": "simulated" the board keeps the run's time itself: a pause moves
// the trace's clock on by exactly its length and nothing waits. With the
// real clock (the default) the caller sleeps.
#pragma once

#include <cstdint>

#include "sim/sim_export.h"

// 1 when the board's simulated clock took the pause, 0 when the caller must
// wait for real.
SIM_EXPORT int SimClockSleep(uint32_t milliseconds);
