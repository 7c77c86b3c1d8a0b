/*
 * Picks Wine's log lines out of the "stderr" entries of a trace by splitting each at its first
 * colon, then narrows them by thread.
 */
#include "tests/e2e/wine_log.h"

namespace e2e {

std::vector<WineLine> WineLines(const Trace& trace, std::string_view start) {
  std::vector<WineLine> lines;
  for (size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].at("call") != "stderr") {
      continue;
    }
    const std::string text = trace[i].at("text");
    const size_t colon = text.find(':');
    // The first character that is not a lowercase hex digit must be the colon: "0308:Call" passes
    // with 4, while "err:x" stops at 'r' and is skipped.
    if (colon == std::string::npos || colon == 0 || text.find_first_not_of("0123456789abcdef") != colon) {
      continue;
    }
    if (std::string_view(text).substr(colon + 1).starts_with(start)) {
      lines.push_back({i, text.substr(0, colon), text.substr(colon + 1)});
    }
  }
  return lines;
}

std::vector<WineLine> OnThread(const std::vector<WineLine>& lines, const std::string& thread) {
  std::vector<WineLine> chosen;
  for (const WineLine& line : lines) {
    if (line.thread == thread) {
      chosen.push_back(line);
    }
  }
  return chosen;
}

} // namespace e2e
