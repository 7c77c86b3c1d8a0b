#include "tests/e2e/session_guard.h"

#include <gtest/gtest.h>

#include "tests/e2e/guarded_span.h"
#include "tests/e2e/wine_log.h"

namespace e2e {
namespace {

constexpr char BlockReasonSet[] = "Call user32.ShutdownBlockReasonCreate(";
constexpr char BlockReasonRemoved[] = "Call user32.ShutdownBlockReasonDestroy(";
constexpr char WindowDestroyedLine[] = "Ret  user32.DestroyWindow() retval=00000001";
constexpr char ConsoleWindowAsked[] = "Call KERNEL32.GetConsoleWindow()";
constexpr char NoConsoleWindow[] = "Ret  KERNEL32.GetConsoleWindow() retval=00000000 ";
constexpr char RelayLogStart[] = "trace:relay:load_list L\"RelayInclude\"";

// The handle in a relay line of a call whose first argument is the window.
std::string FirstArgument(const std::string& text) {
  const size_t open = text.find('(');
  return text.substr(open + 1, text.find_first_of(",)", open) - open - 1);
}

std::optional<size_t> WindowLineWith(const Trace& trace, const char* start, const std::string& text) {
  for (const WineLine& line : OnThread(WineLines(trace, start), WindowThread(trace))) {
    if (line.text.find(text) != std::string::npos) {
      return line.position;
    }
  }
  return std::nullopt;
}

} // namespace

void LogGuard(ToolRun& run) {
  LogExecutionState(run);
  run.environment.emplace_back("WINEDEBUG", "-all,warn+ntdll,+relay");
  run.standIns.absent.insert("USER32.dll");
}

std::string WindowThread(const Trace& trace) {
  const std::vector<WineLine> set = WineLines(trace, BlockReasonSet);
  return set.empty() ? std::string() : set.front().thread;
}

bool DesktopStartedByRun(const Trace& trace) {
  return WineLines(trace, RelayLogStart).size() > 1;
}

std::optional<size_t> WindowCalled(const Trace& trace, const std::string& message) {
  return WindowLineWith(trace, "Call window proc ", message);
}

std::optional<size_t> WindowReturned(const Trace& trace, const std::string& message) {
  return WindowLineWith(trace, "Ret  window proc ", message);
}

bool WindowDestroyed(const Trace& trace) {
  return !OnThread(WineLines(trace, WindowDestroyedLine), WindowThread(trace)).empty();
}

void ExpectGuardAroundTransfers(const ToolResult& result) {
  const Trace& trace = result.trace;
  const TransferBounds transfers = Transfers(trace);

  const std::vector<WineLine> set = WineLines(trace, BlockReasonSet);
  ASSERT_EQ(set.size(), 1u) << result.errors;
  const WineLine& created = set.front();
  const std::string window = FirstArgument(created.text);
  EXPECT_NE(created.text.find("L\"" + std::string(BlockReason) + "\")"), std::string::npos) << created.text;
  EXPECT_LT(created.position, transfers.first) << "the block reason set after the first packet";
  const std::vector<WineLine> removed = WineLines(trace, BlockReasonRemoved);
  ASSERT_EQ(removed.size(), 1u) << result.errors;
  EXPECT_EQ(removed.front().thread, created.thread);
  EXPECT_EQ(FirstArgument(removed.front().text), window);
  EXPECT_GT(removed.front().position, transfers.last) << "the block reason removed before the update's end";
  const std::vector<WineLine> destroyed = OnThread(WineLines(trace, WindowDestroyedLine), created.thread);
  ASSERT_EQ(destroyed.size(), 1u) << result.errors;
  EXPECT_GT(destroyed.front().position, removed.front().position);

  const std::vector<WineLine> stateSet = WineLines(trace, std::string("warn:ntdll:") + ExecutionStateSet);
  ASSERT_EQ(stateSet.size(), 1u) << result.errors;
  const std::string main = stateSet.front().thread;
  const std::vector<WineLine> asked = OnThread(WineLines(trace, ConsoleWindowAsked), main);
  ASSERT_EQ(asked.size(), 2u) << result.errors;
  EXPECT_LT(asked.front().position, transfers.first) << "the Close item greyed after the first packet";
  EXPECT_GT(asked.back().position, transfers.last) << "the Close item enabled before the update's end";
  EXPECT_EQ(OnThread(WineLines(trace, NoConsoleWindow), main).size(), 2u) << result.errors;
  for (const std::string& thread : {main, created.thread}) {
    for (const char* call : {"Call user32.GetSystemMenu(", "Call user32.EnableMenuItem("}) {
      EXPECT_TRUE(OnThread(WineLines(trace, call), thread).empty()) << call << " on thread " << thread;
    }
  }
}

} // namespace e2e
