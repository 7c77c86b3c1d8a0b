// Under Wine, whose SetThreadExecutionState is a stub that logs what it was
// given: the machine is kept awake from just before the first packet to the
// end of the update's guarded span, on every way out of it; and once the
// span has ended, Ctrl+C ends the tool at once again, at its key wait.
#include <gtest/gtest.h>

#include "tests/e2e/console_text.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/guarded_span.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/tool_under_way.h"

namespace e2e {
namespace {

ToolRun AmdUpdate(std::vector<uint8_t> image, nlohmann::json receiver) {
  ToolRun run{.arguments = {"fw.bin"},
              .scenario = {{"vendor", "amd"}, {"receiver", std::move(receiver)}},
              .files = {{.name = "fw.bin", .bytes = std::move(image)}}};
  LogExecutionState(run);
  return run;
}

struct SpanCase {
  const char* name;
  size_t imageSize;
  nlohmann::json receiver;
  std::string afterBanner;
  bool span;
};

class ExecutionState : public testing::TestWithParam<SpanCase> {};

TEST_P(ExecutionState, IsHeldForTheGuardedSpan) {
  const SpanCase& c = GetParam();
  ASSERT_FALSE(SelectedRunner().ExecutionStateLog().empty());
  const ToolResult result = RunTool(AmdUpdate(PatternImage(c.imageSize, 0x91), c.receiver));
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.output, AmdGpio + std::string(Banner) + c.afterBanner);
  if (c.span) {
    ExpectSpanAroundTransfers(result);
  } else {
    ExpectNoSpan(result);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecutionState,
    testing::Values(SpanCase{"TwoSectors", 2 * SectorBytes, nlohmann::json::object(),
                             "\tFirmware sector 1 updating Success\n\tFirmware sector 2 updating Success\n" +
                                 std::string(AmdSuccess),
                             true},
                    SpanCase{"FailedDownload",
                             2 * SectorBytes,
                             {{"fail_write", {{"sector", 1}, {"packet", 7}}}},
                             "\tFirmware sector 1 updating Success\nATI API Write I2C  fail\n"
                             "\tFirmware can not be downloaded\n",
                             true},
                    SpanCase{"NoWholeSector", SectorBytes - 1, nlohmann::json::object(), "", false}),
    [](const testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

// Standard input stays open and empty, so the key wait would wait for ever;
// the Ctrl+C comes once the execution state is cleared, the span over.
TEST(CtrlCAtTheKeyWait, EndsTheTool) {
  ToolRun run = AmdUpdate(PatternImage(SectorBytes, 0x92), nlohmann::json::object());
  run.inputOpen = true;
  run.event = ConsoleEvent::CtrlC;
  // Ended by the system's handler, the process runs no exit processing of
  // its own: KAV.DLL goes when the process does, the drivers' libraries are
  // unloaded outside it.
  run.expectedAnomalies = {"never_freed", "early_unload"};
  bool delivered = false;
  run.whileRunning = [&delivered](const ToolUnderWay& tool) {
    delivered = tool.AwaitErrors(ExecutionStateCleared);
    if (delivered) {
      tool.Deliver(ConsoleEvent::CtrlC);
    }
  };
  const ToolResult result = RunTool(run);
  ASSERT_TRUE(delivered) << "the tool ended before its span did: " << HowItEnded(result);
  // Wine's own handler ends the process with status 0 (Windows gives
  // 0xC000013A). The key wait was never answered: without the Ctrl+C the
  // run would have lasted until the harness ended it (run_limit.h).
  EXPECT_TRUE(result.finished) << "ended by signal " << result.signal;
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, AmdGpio + std::string(Banner) + "\tFirmware sector 1 updating Success\n" + AmdSuccess);
}

} // namespace
} // namespace e2e
