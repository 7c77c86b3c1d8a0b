// Wine's debug log in a run's trace, where standard error shares the
// trace's file: each line begins with the id of the Wine thread that wrote
// it ("0308:Call user32.DestroyWindow(0025003e) ret=..."). With
// WINEDEBUG=+relay it holds a line for each call into a library function
// that the prefix's RelayInclude names and for each message a window
// procedure gets, and for their returns. Programs the run starts (Wine's
// desktop process) write into it too, from threads of their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/trace.h"

namespace e2e {

struct WineLine {
  size_t position;    // in the trace
  std::string thread; // Wine's thread id, in hex
  std::string text;   // after the thread id and its colon
};

// The lines whose text begins with start, in trace order.
std::vector<WineLine> WineLines(const Trace& trace, std::string_view start);

// Those of them that the thread wrote.
std::vector<WineLine> OnThread(const std::vector<WineLine>& lines, const std::string& thread);

} // namespace e2e
