// Compiled without coverage instrumentation: in a source that the compiler
// instruments, a declaration of the section's bounds stands in the way of
// its own, and the executable's counters are never handed to libFuzzer.
#include "fuzz/coverage_counters.h"

// Hidden: the bounds of this executable's section, not of a library's.
extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
}

namespace fuzz {

std::span<uint8_t> CoverageCounters() {
  uint8_t* start = __start___sancov_cntrs;
  uint8_t* stop = __stop___sancov_cntrs;
  if (start == nullptr || stop <= start) {
    return {};
  }
  return {start, static_cast<size_t>(stop - start)};
}

} // namespace fuzz
