// The board's trace: one JSON object per call, appended to the scenario's
// trace file a line at a time, flushed per line so that a process that ends
// abruptly leaves a complete trace; without a file, kept in memory for
// in-process tests (Lines). A run of the tool with a file keeps none: its
// reader is the file's.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

class TraceLog {
public:
  // Starts the clock afresh, forgets the kept lines and appends to the file
  // at path from now on (none when empty: the lines are kept). A simulated clock stands still
  // but for Advance; a real one runs with the steady clock.
  void Restart(const std::string& path, bool simulatedClock);

  // Stamps the entry with "t", milliseconds since Restart, and writes it to
  // the file, or keeps it where there is none.
  void Add(nlohmann::json entry);

  // The run's clock: the time since Restart.
  std::chrono::steady_clock::duration Elapsed() const {
    return simulated_ ? advanced_ : std::chrono::steady_clock::now() - start_;
  }

  // Moves a simulated clock on by the given time and returns true; a real
  // clock is left alone (false): the caller waits for real.
  bool Advance(std::chrono::steady_clock::duration time);

  const std::vector<nlohmann::json>& Lines() const {
    return lines_;
  }

  void Clear() {
    lines_.clear();
  }

private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool simulated_ = false;
  std::chrono::steady_clock::duration advanced_{};
  std::vector<nlohmann::json> lines_;
  std::ofstream file_;
};

// Bytes as a lowercase hex string without separators.
std::string HexBytes(const uint8_t* data, size_t size);

// An NVAPI interface ID as it is written everywhere: "0x0150E828".
std::string HexId(uint32_t id);

} // namespace sim
