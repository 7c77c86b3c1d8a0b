// With no argument the tool reports the receiver's firmware version (NVIDIA),
// the banner alone (AMD) or nothing (no supported board), then takes one key.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "tests/e2e/console_text.h"
#include "tests/e2e/exit_statuses.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/trace.h"
#include "tests/e2e/update_checks.h"

namespace e2e {
namespace {

struct VersionCase {
  const char* name;
  nlohmann::json scenario;
  StandIns standIns;
  std::string input;
  std::string output;
  bool inputRead;
  // The receiver link field as the run leaves it; none when no register may
  // be touched at all.
  std::optional<uint32_t> linkField;
  // Each unload of KAV.DLL: false when the command released it before its
  // key wait, true when only the end-of-process release freed it.
  std::vector<bool> kavUnloads;
  // 0 only when the version was read (NVIDIA) or the banner shown (AMD).
  int exitStatus;
};

class VersionQuery : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionQuery, PrintsTheVersionAndTakesOneKey) {
  const VersionCase& c = GetParam();
  const ToolResult result = RunTool({.scenario = c.scenario, .standIns = c.standIns, .input = c.input});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(result.inputRead, c.inputRead);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(UnloadsOf(result.trace, "KAV.DLL"), c.kavUnloads);

  if (!c.linkField) {
    EXPECT_TRUE(RegisterAccesses(result.trace).empty());
    return;
  }
  EXPECT_EQ(Field8To11(LastWrite(result.trace, LinkRegister).value_or(0)), *c.linkField);
  // The receiver gets two seconds on an open link before it is asked.
  const std::vector<I2cTransfer> transfers = I2cTransfers(result.trace);
  ASSERT_EQ(transfers.size(), 1u);
  ExpectPause(result, TimeOfWrite(result.trace, LinkRegister, LinkOpen << 8), transfers[0].time, 2000);
}

std::string VersionLine(int version) {
  return " === Flash Receiver Version " + std::to_string(version) + " ===\n";
}

nlohmann::json NvidiaReceiver(nlohmann::json receiver) {
  return {{"vendor", "nvidia"}, {"receiver", std::move(receiver)}};
}

const std::string VersionNotFound = "    Flash Receiver Version is not found.\n";

INSTANTIATE_TEST_SUITE_P(
    Boards, VersionQuery,
    testing::Values(VersionCase{"Version12",
                                NvidiaReceiver({{"version", 0x0C}}),
                                {},
                                "ab\n",
                                Banner + VersionLine(12),
                                true,
                                2,
                                {false},
                                StatusDone},
                    VersionCase{"Version255",
                                NvidiaReceiver({{"version", 0xFF}}),
                                {},
                                "a",
                                Banner + VersionLine(255),
                                true,
                                2,
                                {false},
                                StatusDone},
                    VersionCase{"AtEndOfInput",
                                NvidiaReceiver({{"version", 3}}),
                                {},
                                "",
                                Banner + VersionLine(3),
                                false,
                                2,
                                {false},
                                StatusDone},
                    VersionCase{"FailedRead",
                                NvidiaReceiver({{"version", 9}, {"fail_version_read", true}}),
                                {},
                                "a",
                                Banner + VersionNotFound + VersionLine(0),
                                true,
                                2,
                                {false},
                                StatusNothingWritten},
                    VersionCase{"Amd", {{"vendor", "amd"}}, {}, "ab", Banner, true, std::nullopt, {}, StatusDone},
                    VersionCase{"NoSupportedBoard",
                                {{"vendor", "amd"}},
                                {.absent = {"atipdlxx.dll"}},
                                "ab",
                                "",
                                true,
                                std::nullopt,
                                {},
                                StatusNothingWritten},
                    VersionCase{"KavMissing",
                                {{"vendor", "nvidia"}},
                                {.absent = {"KAV.DLL"}},
                                "ab",
                                "Can not initial KAV\n",
                                false,
                                std::nullopt,
                                {},
                                StatusNothingWritten},
                    VersionCase{"NoChip",
                                {{"kav", {{"chips", {{"0x10DE", 0}, {"0x1002", 0}}}}}},
                                {},
                                "ab",
                                "Can not find NVIDIA VGA\n",
                                false,
                                std::nullopt,
                                {true},
                                StatusNothingWritten},
                    // The register library's error for both vendor IDs: no chip either.
                    VersionCase{"ChipError",
                                {{"kav", {{"chips", {{"0x10DE", -1}, {"0x1002", -3}}}}}},
                                {},
                                "ab",
                                "Can not find NVIDIA VGA\n",
                                false,
                                std::nullopt,
                                {true},
                                StatusNothingWritten},
                    // On an AMD board the query never asks the register library.
                    VersionCase{"AmdWithChipError",
                                {{"vendor", "amd"}, {"kav", {{"chips", {{"0x10DE", -1}, {"0x1002", -3}}}}}},
                                {},
                                "ab",
                                Banner,
                                true,
                                std::nullopt,
                                {},
                                StatusDone}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// On an AMD board the banner is followed by the same two seconds, although
// no read comes after them: from the detection's last call to the end.
TEST(AmdVersionQuery, PausesTwoSecondsAfterTheBanner) {
  const ToolResult result = RunTool({.scenario = {{"vendor", "amd"}}, .input = "ab"});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.output, Banner);
  const std::vector<nlohmann::json> enumerations = CallsOf(result.trace, "ATIDL_EnumPhysicalAdapters");
  ASSERT_FALSE(enumerations.empty());
  const auto exiting = std::find_if(result.trace.begin(), result.trace.end(),
                                    [](const nlohmann::json& line) { return line.value("exiting", false); });
  ASSERT_NE(exiting, result.trace.end()) << "no line from the process's exit";
  ExpectPause(result, enumerations.back().at("t"), exiting->at("t"), 2000);
}

} // namespace
} // namespace e2e
