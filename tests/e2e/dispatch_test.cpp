// The command line decides: no argument queries the version, one argument
// flashes (or, with no supported board, says so and queries), more arguments
// show the usage and end, with nothing written.
#include <gtest/gtest.h>

#include "tests/e2e/console_text.h"
#include "tests/e2e/exit_statuses.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/trace.h"

namespace e2e {
namespace {

struct DispatchCase {
  const char* name;
  std::vector<std::string> arguments;
  nlohmann::json scenario;
  StandIns standIns;
  std::string output;
  bool inputRead;
  int exitStatus;
};

class Dispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, PrintsReadsAndExits) {
  const DispatchCase& c = GetParam();
  const ToolResult result =
      RunTool({.arguments = c.arguments, .scenario = c.scenario, .standIns = c.standIns, .input = "kq"});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(result.inputRead, c.inputRead);
  EXPECT_EQ(result.errors, "");
}

const nlohmann::json Nvidia = {{"vendor", "nvidia"}};
const nlohmann::json Amd = {{"vendor", "amd"}};

INSTANTIATE_TEST_SUITE_P(
    Rows, Dispatch,
    testing::Values(
        DispatchCase{"TwoArgumentsOnNvidia", {"fw.bin", "more"}, Nvidia, {}, Usage, false, StatusNothingWritten},
        DispatchCase{"ThreeArgumentsOnAmd", {"a", "b", "c"}, Amd, {}, Usage, false, StatusNothingWritten},
        DispatchCase{"OneArgumentWithoutDriverLibraries",
                     {"fw.bin"},
                     Nvidia,
                     {.absent = {"nvapi.dll", "atipdlxx.dll"}},
                     "Unknown option!\n",
                     true,
                     StatusNothingWritten},
        DispatchCase{"OneArgumentWithAnAmdLibraryLackingARequiredEntry",
                     {"fw.bin"},
                     Amd,
                     {.lacking = {"ATIDL_SetODPerformanceLevels"}},
                     "Unknown option!\n",
                     true,
                     StatusNothingWritten}),
    [](const testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

// The board is prepared before the command line is looked at: NVAPI is
// initialised and the GPUs counted twice, also when only the usage follows.
TEST(BoardPreparation, RunsInFullBeforeTheUsage) {
  const ToolResult result = RunTool({.arguments = {"a", "b"}, .scenario = Nvidia});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(CallsOf(result.trace, "nvapi_initialize").size(), 2u);
  EXPECT_EQ(CallsOf(result.trace, "NvAPI_EnumPhysicalGPUs").size(), 2u);
  EXPECT_FALSE(CallsOf(result.trace, "EnumDisplayDevicesA").empty());
  EXPECT_EQ(result.output, Usage);
  EXPECT_TRUE(RegisterAccesses(result.trace).empty());
  EXPECT_TRUE(I2cTransfers(result.trace).empty());
  EXPECT_FALSE(result.inputRead);
}

} // namespace
} // namespace e2e
