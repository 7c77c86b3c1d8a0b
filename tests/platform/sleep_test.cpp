// Sleep on POSIX: slept for real, unless the simulated board in the process
// keeps a simulated clock, which then takes the pause whole.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/win32_api.h"
#include "sim/board_model.h"
#include "sim/sim_control.h"
#include "tests/board/sim_board.h"

namespace {

class PosixSleep : public board_test::SimBoardTest {};

double TraceTimeNow() {
  sim::model::KavReadRegister(0, 0);
  return sim::Trace().back().at("t");
}

// An hour, which the test's time limit would cut short if it were slept.
TEST_F(PosixSleep, GoesToTheBoardsSimulatedClock) {
  LoadScenario(R"({"clock": "simulated"})");
  const double before = TraceTimeNow();
  Sleep(3600000);
  Sleep(800);
  EXPECT_EQ(TraceTimeNow() - before, 3600800);
}

TEST_F(PosixSleep, IsSleptOnTheBoardsRealClock) {
  LoadScenario(R"({"clock": "real"})");
  const double before = TraceTimeNow();
  const auto start = std::chrono::steady_clock::now();
  Sleep(120);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
  EXPECT_GE(TraceTimeNow() - before, 120);
}

} // namespace
