// The example scenarios the README and docs/testing.md point people to are boards the
// simulator accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/exit_statuses.h"
#include "tests/e2e/tool_run.h"

namespace e2e {
namespace {

// The files of sim/scenarios/ as the build found them (tests/e2e/CMakeLists.txt).
std::vector<std::string> ExampleScenarios() {
  std::vector<std::string> names;
  std::istringstream list(RXFLASH_EXAMPLE_SCENARIO_NAMES);
  for (std::string name; std::getline(list, name, ',');) {
    names.push_back(name);
  }
  return names;
}

class ExampleScenario : public testing::TestWithParam<std::string> {};

TEST_P(ExampleScenario, IsAcceptedByTheBoard) {
  std::ifstream file(std::filesystem::path(RXFLASH_EXAMPLE_SCENARIOS) / (GetParam() + ".json"));
  const nlohmann::json scenario = nlohmann::json::parse(file, nullptr, true, /*ignore_comments=*/true);
  // Two arguments: the board is set up in full, then the tool shows its
  // usage and ends, having written nothing.
  const ToolResult result = RunTool({.arguments = {"a", "b"}, .scenario = scenario});
  EXPECT_TRUE(result.finished);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, StatusNothingWritten);
  EXPECT_FALSE(result.inputRead);
}

INSTANTIATE_TEST_SUITE_P(Files, ExampleScenario, testing::ValuesIn(ExampleScenarios()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

} // namespace
} // namespace e2e
