#include "tests/e2e/wine_repair.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <vector>

#include "tests/e2e/desktop_hold.h"
#include "tests/e2e/wine_program.h"
#include "tests/e2e/wine_server.h"

namespace e2e {
namespace {

// Set in the environment of the second run of the cases, which is not
// repaired again.
constexpr char RerunVariable[] = "RXFLASH_WINE_RERUN";

// What the current case met.
struct CaseState {
  std::map<WineFailure, std::string> failures;
  // The server that served the case's first run; empty before it.
  std::string server;
  // The desktop holder was up at the case's start.
  bool desktopHeld = false;
};

CaseState& Current() {
  static CaseState state;
  return state;
}

std::string ServerNow() {
  return WineServerProcess(WinePrefix());
}

// Notes a server other than the one that served the case's first run.
void CompareServer() {
  CaseState& state = Current();
  const std::string now = ServerNow();
  if (!state.server.empty() && now != state.server) {
    NoteWineFailure(WineFailure::ServerGone, "the Wine server of " + WinePrefix().string() + " (process " +
                                                 state.server + ") ended during the case");
  }
}

class RepairListener final : public testing::EmptyTestEventListener {
public:
  void OnTestStart(const testing::TestInfo&) override {
    Current() = {};
  }
  void OnTestEnd(const testing::TestInfo& test) override {
    if (!Current().server.empty()) {
      CompareServer();
    }
    if (Current().desktopHeld && !DesktopHeld()) {
      NoteWineFailure(WineFailure::DesktopDown,
                      "the desktop holder of " + WinePrefix().string() + " ended during the case");
    }
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    const CaseState& state = Current();
    if (!test.result()->Failed()) {
      return;
    }
    if (state.failures.empty()) {
      ++ToolFailures;
      return;
    }
    WineFailures[name] = state.failures;
  }

  // The failed cases with Wine's failures noted, and the number of those
  // without.
  std::map<std::string, std::map<WineFailure, std::string>> WineFailures;
  int ToolFailures = 0;
};

// Stops the prefix's server and every program it serves, and starts the
// server and the prefix's services again.
bool RestartServer() {
  return RunWineScript({RXFLASH_WINE_SH, "restart", WinePrefix().string()});
}

// Repairs what failed; false, having said why, when the repair failed.
bool Repair(const std::map<WineFailure, std::string>& failures, std::string& done) {
  if (failures.count(WineFailure::ServerGone) != 0) {
    done = "started the server and its services again";
    return RestartServer() && (!HoldsDesktop() || RestartDesktop("the server had ended"));
  }
  if (failures.count(WineFailure::DesktopDown) != 0) {
    done = "started the desktop holder anew";
    return RestartDesktop(failures.at(WineFailure::DesktopDown));
  }
  done = "nothing to repair";
  return true;
}

} // namespace

void NoteWineFailure(WineFailure failure, const std::string& what) {
  Current().failures.emplace(failure, what);
}

void CheckWineServer() {
  CaseState& state = Current();
  CompareServer();
  if (ServerNow().empty()) {
    std::cout << "wine repair: the Wine server of " << WinePrefix().string()
              << " had ended: starting it and its services again before the run" << std::endl;
    EXPECT_TRUE(RestartServer() && (!HoldsDesktop() || RestartDesktop("the server had ended")));
  }
  if (state.server.empty()) {
    state.server = ServerNow();
  }
}

void CheckDesktop() {
  ASSERT_TRUE(HoldDesktop()) << "the desktop of " << WinePrefix().string() << " could not be held up";
  Current().desktopHeld = true;
}

int RunWineSuite(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  testing::InitGoogleTest(&argc, argv);
  auto* listener = new RepairListener;
  testing::UnitTest::GetInstance()->listeners().Append(listener);
  const int status = RUN_ALL_TESTS();
  if (status == 0 || listener->WineFailures.empty()) {
    return status;
  }
  const bool rerun = std::getenv(RerunVariable) == nullptr && listener->ToolFailures == 0;
  std::string filter;
  for (const auto& [name, failures] : listener->WineFailures) {
    std::string what;
    for (const auto& [failure, text] : failures) {
      what += (what.empty() ? "" : "; ") + text;
    }
    if (!rerun) {
      std::cout << "wine failure, not repaired ("
                << (listener->ToolFailures != 0 ? "other cases failed as well" : "the case's second run")
                << "): " << name << ": " << what << std::endl;
      continue;
    }
    std::string done;
    if (!Repair(failures, done)) {
      std::cout << "wine repair: " << name << ": " << what << "; the repair failed, the case is not run again"
                << std::endl;
      return status;
    }
    std::cout << "wine repair: " << name << ": " << what << "; " << done << "; running the case once more" << std::endl;
    filter += (filter.empty() ? "" : ":") + name;
  }
  if (!rerun) {
    return status;
  }
  std::vector<std::string> again;
  for (const std::string& argument : arguments) {
    if (argument.rfind("--gtest_filter=", 0) != 0) {
      again.push_back(argument);
    }
  }
  again.push_back("--gtest_filter=" + filter);
  std::vector<char*> pointers;
  for (std::string& argument : again) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  setenv(RerunVariable, "1", 1);
  std::fflush(stdout);
  // The claim on the prefix ends with this image (its descriptor closes on
  // exec); the second run claims one again.
  execv("/proc/self/exe", pointers.data());
  std::cout << "wine repair: the cases could not be run again (execv failed)" << std::endl;
  return status;
}

} // namespace e2e

int main(int argc, char** argv) {
  return e2e::RunWineSuite(argc, argv);
}
