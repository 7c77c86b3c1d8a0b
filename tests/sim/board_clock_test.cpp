// The board's clock, as the POSIX platform layer hands it the tool's pauses.
#include <gtest/gtest.h>

#include <string>

#include "sim/board_clock.h"
#include "sim/board_model.h"
#include "sim/sim_control.h"
#include "tests/sim/load_scenario.h"

namespace {

// The time of a traced call made now.
double TraceTimeNow() {
  sim::model::KavReadRegister(0, 0);
  return sim::Trace().back().at("t");
}

TEST(BoardClock, SimulatedMovesByExactlyThePausesItTakesAndNothingElse) {
  Load(R"({"clock": "simulated"})");
  EXPECT_EQ(TraceTimeNow(), 0);
  EXPECT_EQ(TraceTimeNow(), 0); // calls take no time of their own
  EXPECT_EQ(SimClockSleep(800), 1);
  EXPECT_EQ(TraceTimeNow(), 800);
  EXPECT_EQ(SimClockSleep(50), 1);
  EXPECT_EQ(SimClockSleep(3), 1);
  EXPECT_EQ(TraceTimeNow(), 853);
  // A new scenario starts its clock at 0.
  Load(R"({"clock": "simulated"})");
  EXPECT_EQ(TraceTimeNow(), 0);
}

// Ten minutes that the board does not take: the caller would have to wait,
// and the trace's clock has not jumped.
TEST(BoardClock, RealLeavesThePauseToTheCaller) {
  for (const char* scenario : {R"({"clock": "real"})", "{}"}) {
    SCOPED_TRACE(scenario);
    Load(scenario);
    const double before = TraceTimeNow();
    EXPECT_EQ(SimClockSleep(600000), 0);
    EXPECT_LT(TraceTimeNow() - before, 600000);
  }
}

} // namespace
