/*
 * Entries go through Add, which stamps them with the time since Restart and sends them to the open
 * file or, without one, to memory. Restart chooses both the destination and the clock.
 */
#include "sim/trace_log.h"

namespace sim {

void TraceLog::Restart(const std::string& path, bool simulatedClock) {
  start_ = std::chrono::steady_clock::now();
  simulated_ = simulatedClock;
  advanced_ = {};
  lines_.clear();
  file_.close();
  // close() sets failbit when no file was open, and that state must not linger into the next open.
  file_.clear();
  if (!path.empty()) {
    file_.open(path, std::ios::app | std::ios::binary);
  }
}

void TraceLog::Add(nlohmann::json entry) {
  const std::chrono::duration<double, std::milli> elapsed = Elapsed();
  entry["t"] = elapsed.count();
  if (file_.is_open()) {
    file_ << entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
  } else {
    lines_.push_back(std::move(entry));
  }
}

bool TraceLog::Advance(std::chrono::steady_clock::duration time) {
  if (simulated_) {
    advanced_ += time;
  }
  return simulated_;
}

std::string HexBytes(const uint8_t* data, size_t size) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text += Digits[data[i] >> 4];
    text += Digits[data[i] & 0xF];
  }
  return text;
}

std::string HexId(uint32_t id) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) {
    // The shift binds tighter than &, so each step takes one digit, top first: 0x0150E828 starts
    // with 0, 1, 5.
    text += Digits[id >> shift & 0xF];
  }
  return text;
}

} // namespace sim
