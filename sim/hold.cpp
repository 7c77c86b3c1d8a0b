#include "sim/hold.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace sim {
namespace {

// How long a hold waits for its file at most, and how often it looks. The
// limit is a backstop for a test that never lets the tool go on, not a
// measure: a test releases the hold within a second or two alone, and
// within tens of seconds on a machine loaded by the test command. It lies
// below the harness's own backstop for a run (tests/e2e/run_limit.h), so
// that the trace names the hold.
constexpr std::chrono::seconds HoldLimit{300};
constexpr std::chrono::milliseconds HoldLook{5};

} // namespace

void HoldIfAsked(Board& board, HoldPoint point) {
  const std::string& path = board.Settings.HoldUntilPath;
  if (path.empty() || point != board.Settings.HoldAt || board.Held) {
    return;
  }
  board.Held = true;
  board.Record({{"call", "hold"}, {"until", path}});
  const auto start = std::chrono::steady_clock::now();
  std::error_code error;
  while (!std::filesystem::exists(path, error)) {
    if (std::chrono::steady_clock::now() - start > HoldLimit) {
      nlohmann::json entry = {{"call", "hold_expired"}, {"until", path}};
      Board::MarkAnomaly(entry, "hold_expired");
      board.Record(std::move(entry));
      return;
    }
    std::this_thread::sleep_for(HoldLook);
  }
}

} // namespace sim
