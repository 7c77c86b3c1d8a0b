/*
 * Offers a pause to the trace's clock and reports whether it was taken.
 */
#include "sim/board_clock.h"

#include <chrono>

#include "sim/board.h"

int SimClockSleep(uint32_t milliseconds) {
  return sim::TheBoard().Trace.Advance(std::chrono::milliseconds(milliseconds)) ? 1 : 0;
}
