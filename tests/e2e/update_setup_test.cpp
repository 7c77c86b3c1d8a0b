// The update stops in its set-up, before the banner, when the register
// library or the graphics chip is missing: its one line, status 3, no key
// wait, no register touched, nothing sent, and KAV.DLL freed at exit.
#include <gtest/gtest.h>

#include "tests/e2e/exit_statuses.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/trace.h"

namespace e2e {
namespace {

struct SetUpCase {
  const char* name;
  nlohmann::json scenario;
  StandIns standIns;
  std::string output;
  size_t chipQueries; // FindVGAChip calls, for the board's own vendor only
};

class UpdateSetUp : public testing::TestWithParam<SetUpCase> {};

TEST_P(UpdateSetUp, StopsBeforeTheBanner) {
  const SetUpCase& c = GetParam();
  const ToolResult result = RunTool({.arguments = {"fw.bin"},
                                     .scenario = c.scenario,
                                     .standIns = c.standIns,
                                     .files = {{.name = "fw.bin", .bytes = PatternImage(SectorBytes)}},
                                     .input = "xy"});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.exitStatus, StatusNothingWritten);
  EXPECT_FALSE(result.inputRead);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(CallsOf(result.trace, "FindVGAChip").size(), c.chipQueries);
  EXPECT_TRUE(CallsOf(result.trace, "GetVGAMMIOAddress").empty());
  EXPECT_TRUE(RegisterAccesses(result.trace).empty());
  EXPECT_TRUE(I2cTransfers(result.trace).empty());
  EXPECT_EQ(UnloadsOf(result.trace, "KAV.DLL"), std::vector<bool>(c.chipQueries > 0 ? 1 : 0, true));
}

const nlohmann::json NoChip = {{"chips", {{"0x10DE", 0}, {"0x1002", 0}}}};
// The register library's error for both vendor IDs: no chip either.
const nlohmann::json ChipError = {{"chips", {{"0x10DE", -1}, {"0x1002", -3}}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateSetUp,
    testing::Values(
        SetUpCase{"NvidiaWithoutChip", {{"vendor", "nvidia"}, {"kav", NoChip}}, {}, "Can not find NVIDIA VGA\n", 1},
        SetUpCase{"AmdWithoutChip", {{"vendor", "amd"}, {"kav", NoChip}}, {}, "Can not find AMD VGA\n", 1},
        SetUpCase{"NvidiaChipError", {{"vendor", "nvidia"}, {"kav", ChipError}}, {}, "Can not find NVIDIA VGA\n", 1},
        SetUpCase{"AmdChipError", {{"vendor", "amd"}, {"kav", ChipError}}, {}, "Can not find AMD VGA\n", 1},
        SetUpCase{"AmdWithoutKav", {{"vendor", "amd"}}, {.absent = {"KAV.DLL"}}, "Can not initial KAV\n", 0}),
    [](const testing::TestParamInfo<SetUpCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
