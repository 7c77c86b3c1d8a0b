// The choice of a test process's Wine prefix from what ctest put into its
// environment, and its claim among other test processes (wine_prefix.h).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/wine_prefix.h"

namespace e2e {
namespace {

// Checks the two steps by which a test process gets its prefix, without running Wine. The table of
// cases feeds ChoosePrefix a made-up environment, so the variables ctest really set for this
// process play no part. The fixture then runs ClaimPrefix on real directories with real locks. Its
// tests take locks first, call ClaimPrefix, and put the descriptors that they and a successful
// claim opened into one list, which the tear-down closes.
constexpr char Base[] = "/build/wine-prefix-x86";
constexpr char Resource[] = "wine_prefix_x86";
// Bounds only the choice of a process that was allotted nothing: 3 gives the endings -0, -1 and
// -2. An allotted id is not held against it, so the case with id:3 expects the ending -3. The
// claim tests make as many directories.
constexpr int Copies = 3;

struct Case {
  const char* name;
  std::string_view resource;
  // A name absent from the map reads as unset (nullptr), while one mapped to "" reads as set but
  // empty; the cases tell the two apart.
  std::map<std::string, std::string> environment;
  // The prefixes the process may take, or none when the choice must fail.
  std::vector<std::string> prefixes;
};

// Spells out what Base and Copies give, so it must change with them. It stands before Cases, whose
// initialisation copies it.
const std::vector<std::string> AnyCopy = {"/build/wine-prefix-x86-0", "/build/wine-prefix-x86-1",
                                          "/build/wine-prefix-x86-2"};

const Case Cases[] = {
    {"AnUnsharedPrefixIsTheBaseWhateverCtestAllots",
     "",
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86", "id:2,slots:1"}},
     {"/build/wine-prefix-x86"}},
    {"NothingAllottedMayTakeAnyCopyTheFirstFirst", Resource, {}, AnyCopy},
    {"AnEmptyCountMayTakeAnyCopy", Resource, {{"CTEST_RESOURCE_GROUP_COUNT", ""}}, AnyCopy},
    {"TheAllottedCopy",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86", "id:3,slots:1"}},
     {"/build/wine-prefix-x86-3"}},
    {"TheGroupThatListsTheType",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "2"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x64"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X64", "id:1,slots:1"},
      {"CTEST_RESOURCE_GROUP_1", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_1_WINE_PREFIX_X86", "id:2,slots:1"}},
     {"/build/wine-prefix-x86-2"}},
    {"TheTypeAmongOthersInItsGroup",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x64,wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X64", "id:0,slots:1"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86", "id:1,slots:1"}},
     {"/build/wine-prefix-x86-1"}},
    {"TheFirstOfSeveralAllocations",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86", "id:1,slots:1;id:2,slots:1"}},
     {"/build/wine-prefix-x86-1"}},
    // Allotted other resources only: the test's declaration is wrong, and
    // taking the first copy would share it with whoever ctest gave it to.
    {"AnotherTypeOnlyFails",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x64"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X64", "id:0,slots:1"}},
     {}},
    {"ATypeThatOnlyBeginsWithTheNameFails",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86_session"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86_SESSION", "id:0,slots:1"}},
     {}},
    {"AGroupBeyondTheCountIsNotRead",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x64"},
      {"CTEST_RESOURCE_GROUP_1", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_1_WINE_PREFIX_X86", "id:2,slots:1"}},
     {}},
    {"TheAllocationUnderALowerCaseNameFails",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_wine_prefix_x86", "id:2,slots:1"}},
     {}},
    {"AnEmptyIdFails",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86", "id:,slots:1"}},
     {}},
    {"AnIdThatIsAPathFails",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86", "id:../other,slots:1"}},
     {}},
    {"AnAllocationWithoutSlotsFails",
     Resource,
     {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
      {"CTEST_RESOURCE_GROUP_0", "wine_prefix_x86"},
      {"CTEST_RESOURCE_GROUP_0_WINE_PREFIX_X86", "id:2"}},
     {}},
    {"ACountThatIsNoNumberFails", Resource, {{"CTEST_RESOURCE_GROUP_COUNT", "one"}}, {}},
};

class ChoosePrefixCases : public testing::TestWithParam<Case> {};

TEST_P(ChoosePrefixCases, ReadsCtestsAllotment) {
  const Case& c = GetParam();
  // The pointer handed out stays valid through the call, because the map belongs to the test's
  // parameter and is not changed.
  const PrefixChoice choice = ChoosePrefix(Base, c.resource, Copies, [&](const std::string& name) -> const char* {
    const auto found = c.environment.find(name);
    return found == c.environment.end() ? nullptr : found->second.c_str();
  });
  const std::vector<std::string> chosen(choice.prefixes.begin(), choice.prefixes.end());
  if (c.prefixes.empty()) {
    // A failed choice must both say why and offer nothing, so that a caller looking at either one
    // stops.
    EXPECT_FALSE(choice.problem.empty()) << "chose " << testing::PrintToString(chosen);
    EXPECT_TRUE(chosen.empty()) << choice.problem;
  } else {
    EXPECT_EQ(choice.problem, "");
    EXPECT_EQ(chosen, c.prefixes);
  }
}

// The name of a case becomes part of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Environments, ChoosePrefixCases, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Three prefix directories, and a claim on any of them as another test
// process holds it (an flock on its own open file).
class ClaimPrefixCases : public testing::Test {
protected:
  void SetUp() override {
    // The process number keeps test processes that run at the same time out of each other's
    // directories.
    Root = std::filesystem::temp_directory_path() / ("wine-prefix-claim-" + std::to_string(getpid()));
    for (int copy = 0; copy < Copies; ++copy) {
      Prefixes.push_back(Root / ("prefix-" + std::to_string(copy)));
      std::filesystem::create_directories(Prefixes.back());
    }
  }
  void TearDown() override {
    for (const int descriptor : Held) {
      close(descriptor);
    }
    std::filesystem::remove_all(Root);
  }
  // An flock belongs to the open file, not to the process, so a lock taken here shuts out
  // ClaimPrefix's own open of the same file even within this process. LOCK_NB makes a lock already
  // taken fail the test instead of blocking it.
  int Hold(const std::filesystem::path& prefix) {
    const int descriptor = open((prefix / ClaimFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(descriptor, 0);
    EXPECT_EQ(flock(descriptor, LOCK_EX | LOCK_NB), 0);
    Held.push_back(descriptor);
    return descriptor;
  }
  std::filesystem::path Root;
  std::vector<std::filesystem::path> Prefixes;
  // Descriptors still to be closed by TearDown. One closed earlier must be taken out, or its
  // number would be closed twice.
  std::vector<int> Held;
};

TEST_F(ClaimPrefixCases, TakesTheFirstFreeOneAndHoldsIt) {
  Hold(Prefixes[0]);
  bool waited = false;
  const PrefixClaim first = ClaimPrefix(Prefixes, std::chrono::seconds(0), [&] { waited = true; });
  ASSERT_EQ(first.problem, "");
  EXPECT_EQ(first.prefix, Prefixes[1]);
  EXPECT_FALSE(waited);
  Held.push_back(first.descriptor);
  // Prefix 0 is held by the test and prefix 1 by the first claim, so getting prefix 2 shows that
  // the first claim really locked its file.
  const PrefixClaim second = ClaimPrefix(Prefixes, std::chrono::seconds(0), {});
  EXPECT_EQ(second.prefix, Prefixes[2]) << second.problem;
  Held.push_back(second.descriptor);
  EXPECT_EQ(fcntl(first.descriptor, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "the claim would pass to the programs run";
}

// All held: the claim waits, says so once, and takes the one let go.
TEST_F(ClaimPrefixCases, WaitsForOneLetGoWhenAllAreHeld) {
  for (const std::filesystem::path& prefix : Prefixes) {
    Hold(prefix);
  }
  // Atomic because the claiming thread counts while this one reads.
  std::atomic<int> waits{0};
  PrefixClaim claim;
  std::thread claimer([&] { claim = ClaimPrefix(Prefixes, std::chrono::seconds(1200), [&] { ++waits; }); });
  // Letting go before the callback has run could leave a free prefix for the first look, and the
  // wait would go untested.
  while (waits == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Hold appended in the order of Prefixes, so index 2 is the lock on Prefixes[2]; closing its
  // only descriptor releases it.
  close(Held[2]);
  Held.erase(Held.begin() + 2);
  // The thread writes claim, so it may be read only after the join.
  claimer.join();
  ASSERT_EQ(claim.problem, "");
  EXPECT_EQ(claim.prefix, Prefixes[2]);
  EXPECT_EQ(waits, 1);
  Held.push_back(claim.descriptor);
}

TEST_F(ClaimPrefixCases, GivesUpAtTheBackstopWhenAllStayHeld) {
  for (const std::filesystem::path& prefix : Prefixes) {
    Hold(prefix);
  }
  // With no time to wait, one round of looking decides. The callback is empty although all are
  // held, so it must not be called unchecked: an empty std::function throws.
  const PrefixClaim claim = ClaimPrefix(Prefixes, std::chrono::seconds(0), {});
  EXPECT_LT(claim.descriptor, 0);
  EXPECT_NE(claim.problem.find("held by another process"), std::string::npos) << claim.problem;
}

TEST_F(ClaimPrefixCases, APrefixWithoutItsDirectoryIsAProblem) {
  // Root exists but this directory does not, and opening a file never creates its directory.
  const PrefixClaim claim = ClaimPrefix({Root / "missing"}, std::chrono::seconds(0), {});
  EXPECT_LT(claim.descriptor, 0);
  EXPECT_NE(claim.problem.find("cannot open"), std::string::npos) << claim.problem;
}

} // namespace
} // namespace e2e
