// The choice of a test process's Wine prefix from what ctest put into its
// environment (wine_prefix.h).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/e2e/wine_prefix.h"

namespace e2e {
namespace {

constexpr char Base[] = "/build/wine-prefix-x86";
constexpr char Resource[] = "wine_prefix_x86";

struct Case {
  const char* name;
  std::string_view resource;
  std::map<std::string, std::string> environment;
  // The prefix chosen, or empty when the choice must fail.
  std::string prefix;
};

const Case Cases[] = {
    {"AnUnsharedPrefixIsTheBaseWhateverCtestAllots",
     "",
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86", "id:2,slots:1"}},
     "/build/wine-prefix-x86"},
    {"NothingAllottedTakesTheFirstCopy", Resource, {}, "/build/wine-prefix-x86-0"},
    {"AnEmptyCountTakesTheFirstCopy", Resource, {{"CTEST_RESOURCE_GROUP_COUNT", ""}}, "/build/wine-prefix-x86-0"},
    {"TheAllottedCopy",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86", "id:3,slots:1"}},
     "/build/wine-prefix-x86-3"},
    {"TheGroupThatListsTheType",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "2"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x64"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X64", "id:1,slots:1"},
      {"CTEST_RESOURCE_GROUP_1", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_1_WINE_PREFIX_X86", "id:2,slots:1"}},
     "/build/wine-prefix-x86-2"},
    {"TheTypeAmongOthersInItsGroup",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x64,wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X64", "id:0,slots:1"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86", "id:1,slots:1"}},
     "/build/wine-prefix-x86-1"},
    {"TheFirstOfSeveralAllocations",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86", "id:1,slots:1;id:2,slots:1"}},
     "/build/wine-prefix-x86-1"},
    // Allotted other resources only: the test's declaration is wrong, and
    // taking the first copy would share it with whoever ctest gave it to.
    {"AnotherTypeOnlyFails",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x64"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X64", "id:0,slots:1"}},
     ""},
    {"ATypeThatOnlyBeginsWithTheNameFails",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86_session"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86_SESSION", "id:0,slots:1"}},
     ""},
    {"AGroupBeyondTheCountIsNotRead",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x64"},
      {"CTEST_RESOURCE_GROUP_1", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_1_WINE_PREFIX_X86", "id:2,slots:1"}},
     ""},
    {"TheAllocationUnderALowerCaseNameFails",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_wine_prefix_x86", "id:2,slots:1"}},
     ""},
    {"AnEmptyIdFails",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86", "id:,slots:1"}},
     ""},
    {"AnIdThatIsAPathFails",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86", "id:../other,slots:1"}},
     ""},
    {"AnAllocationWithoutSlotsFails",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86", "id:2"}},
     ""},
    {"ACountThatIsNoNumberFails", Resource, {{"CTEST_RESOURCE_GROUP_COUNT", "one"}}, ""},
};

class ChoosePrefixCases : public testing::TestWithParam<Case> {};

TEST_P(ChoosePrefixCases, ReadsCtestsAllotment) {
  const Case& c = GetParam();
  const PrefixChoice choice = ChoosePrefix(Base, c.resource, [&](const std::string& name) -> const char* {
    const auto found = c.environment.find(name);
    return found == c.environment.end() ? nullptr : found->second.c_str();
  });
  if (c.prefix.empty()) {
    EXPECT_FALSE(choice.problem.empty()) << "chose " << choice.prefix;
    EXPECT_TRUE(choice.prefix.empty()) << choice.problem;
  } else {
    EXPECT_EQ(choice.problem, "");
    EXPECT_EQ(choice.prefix, c.prefix);
  }
}

INSTANTIATE_TEST_SUITE_P(Environments, ChoosePrefixCases, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
