// Driver libraries planted beside the executable and in the current
// directory, each ending the process if it is loaded: the tool takes its
// drivers from the system directory and updates as if they were not there.
// Only for runners that copy the executable into the run's own directory.
#include <gtest/gtest.h>

#include "tests/e2e/console_text.h"
#include "tests/e2e/file_contents.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/update_checks.h"

namespace e2e {
namespace {

std::vector<uint8_t> PlantedLibrary() {
  const std::string bytes = ReadFileBytes(RXFLASH_WINDOWS_PLANTED_LIBRARY);
  return {bytes.begin(), bytes.end()};
}

struct PlantedCase {
  const char* Name;
  const char* Vendor;
  const char* Success;
};

class PlantedLibraries : public testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedLibraries, AreIgnored) {
  const std::vector<uint8_t> planted = PlantedLibrary();
  ASSERT_FALSE(planted.empty()) << RXFLASH_WINDOWS_PLANTED_LIBRARY;
  const std::vector<PlacedFile> drivers{{.name = "nvapi.dll", .bytes = planted},
                                        {.name = "atipdlxx.dll", .bytes = planted}};
  std::vector<uint8_t> image = PatternImage(SectorBytes, 0x3C);
  MatchSumToLastPacketStart(image, 0);
  ToolRun run{.arguments = {"fw.bin"},
              .scenario = {{"vendor", GetParam().Vendor}},
              .files = drivers,
              .besideExecutable = drivers,
              .input = "x"};
  run.files.push_back({.name = "fw.bin", .bytes = image});

  const ToolResult result = RunTool(run);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exitStatus, 0) << "86: a planted library was loaded";
  EXPECT_EQ(result.output.find("planted"), std::string::npos) << result.output;
  const std::string success = GetParam().Success;
  ASSERT_GE(result.output.size(), success.size());
  EXPECT_EQ(result.output.substr(result.output.size() - success.size()), success);
  ExpectImageFlashed(result, image);
}

INSTANTIATE_TEST_SUITE_P(Drivers, PlantedLibraries,
                         testing::Values(PlantedCase{"Nvidia", "nvidia", NvidiaSuccess},
                                         PlantedCase{"Amd", "amd", AmdSuccess}),
                         [](const testing::TestParamInfo<PlantedCase>& info) { return info.param.Name; });

} // namespace
} // namespace e2e
