// The fuzz target's own coverage counters: the inline 8-bit counters that
// the compiler puts in the executable's __sancov_cntrs section.
#pragma once

#include <cstdint>
#include <span>

namespace fuzz {

// Empty in a build without coverage.
std::span<uint8_t> CoverageCounters();

} // namespace fuzz
