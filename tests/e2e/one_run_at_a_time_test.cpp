// One run of the tool at a time reaches the receiver: a second run started
// while the first holds the machine-wide lock touches nothing and says so,
// and the first goes on as if alone. The first is held by the board at its
// first packet, inside its first sector, until the case lets it go on. Its
// runs share one lock: natively one TMPDIR, under Wine the case's prefix.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include "tests/e2e/console_text.h"
#include "tests/e2e/diagnostic_log.h"
#include "tests/e2e/exit_statuses.h"
#include "tests/e2e/file_contents.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/guarded_span.h"
#include "tests/e2e/shared_lock.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/tool_under_way.h"
#include "tests/e2e/trace.h"

namespace e2e {
namespace {

constexpr char HoldFile[] = "second-run-done";
constexpr char Refusal[] =
    "Another rxflash is using the Flash Receiver: wait until it has ended, then run rxflash again.\n";

// A one-sector NVIDIA update that the board holds at its first packet until
// the hold file is in its directory. A lone run gets the file beforehand,
// so that its trace shows the same hold and it goes straight on.
ToolRun HeldUpdate(const SharedLock& lock, const std::vector<uint8_t>& image, bool lone) {
  ToolRun run{.arguments = {"fw.bin"},
              .scenario = {{"vendor", "nvidia"}, {"hold_until", HoldFile}},
              .files = {{.name = "fw.bin", .bytes = image}}};
  if (lone) {
    run.files.push_back({.name = HoldFile});
  }
  LogExecutionState(run);
  lock.Share(run);
  return run;
}

// A run that found the receiver in use printed the one line, ended at once
// with its own status, waited for no key and never reached the board.
void ExpectRefused(const ToolResult& result) {
  ASSERT_TRUE(result.finished) << Unfinished(result);
  EXPECT_EQ(result.output, Refusal);
  EXPECT_EQ(result.exitStatus, StatusReceiverInUse);
  EXPECT_FALSE(result.inputRead);
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(RegisterAccesses(result.trace).empty()) << "a register was accessed";
  EXPECT_TRUE(I2cTransfers(result.trace).empty()) << "an I2C transaction reached the receiver";
  EXPECT_TRUE(result.flash.empty());
}

struct SecondRunCase {
  const char* name;
  std::vector<std::string> arguments;
  bool logged; // the refused run writes the diagnostic log
};

std::string CaseName(const testing::TestParamInfo<SecondRunCase>& info) {
  return info.param.name;
}

class SecondRun : public testing::TestWithParam<SecondRunCase> {};

// The second run is refused while the first is held; the first, let go,
// ends exactly as a lone run of the same update does, and that lone run,
// after it, flashes as well: runs one after the other are unaffected.
TEST_P(SecondRun, IsRefusedWhileTheFirstHoldsTheReceiver) {
  const SecondRunCase& c = GetParam();
  const SharedLock lock;
  const std::vector<uint8_t> image = PatternImage(SectorBytes, 0x5A);
  std::optional<ToolResult> second;
  ToolRun first = HeldUpdate(lock, image, false);
  first.whileRunning = [&](const ToolUnderWay& tool) {
    if (!tool.AwaitTrace(Held)) {
      return;
    }
    ToolRun run{.arguments = c.arguments,
                .scenario = {{"vendor", "nvidia"}, {"receiver", {{"version", 7}}}},
                .files = {{.name = "fw.bin", .bytes = PatternImage(SectorBytes, 0x33)}}};
    if (c.logged) {
      run.environment.emplace_back("RXFLASH_LOG", LogFile);
    }
    lock.Share(run);
    second = RunTool(run);
    tool.Release(HoldFile);
  };
  const ToolResult held = RunTool(first);
  ASSERT_TRUE(second) << "the first run ended before the board held it: " << HowItEnded(held);
  ExpectRefused(*second);
  if (c.logged) {
    const std::vector<LogLine> log = ParseLog(ReadFileBytes(second->directory->Path() / LogFile));
    ExpectLogLines(log, {{"command", {}}, {"lock", {{"result", "held by another run"}}}, {"exit", {{"status", "2"}}}});
    EXPECT_EQ(log.back().event, "exit");
  }

  ExpectCompleteUpdate(held, true, image,
                       std::string(Banner) + "\tFirmware sector 1 updating.... Success\n" + NvidiaSuccess);
  const ToolResult lone = RunTool(HeldUpdate(lock, image, true));
  ExpectImageFlashed(lone, image);
  ExpectSameRun(lone, held);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondRun,
                         testing::Values(SecondRunCase{"Update", {"fw.bin"}, false},
                                         SecondRunCase{"VersionQueryLogged", {}, true}),
                         CaseName);

// A run killed while it holds the receiver (the system ends it from outside:
// SIGKILL, under Wine to the Wine process) leaves no lock behind: the next
// run flashes the image.
TEST(HolderKilled, DoesNotBlockTheNextRun) {
  const SharedLock lock;
  const std::vector<uint8_t> image = PatternImage(SectorBytes, 0x19);
  bool killed = false;
  ToolRun first = HeldUpdate(lock, image, false);
  first.whileRunning = [&killed](const ToolUnderWay& tool) {
    killed = tool.AwaitTrace(Held) && kill(tool.Process(), SIGKILL) == 0;
  };
  const ToolResult holder = Execute(first);
  ASSERT_TRUE(killed) << "the first run ended before the board held it: " << HowItEnded(holder);
  EXPECT_FALSE(holder.finished);

  const ToolResult next = RunTool(HeldUpdate(lock, image, true));
  ASSERT_TRUE(next.finished) << Unfinished(next);
  EXPECT_EQ(next.exitStatus, StatusDone);
  EXPECT_EQ(next.output, std::string(Banner) + "\tFirmware sector 1 updating.... Success\n" + NvidiaSuccess);
  ExpectImageFlashed(next, image);
}

} // namespace
} // namespace e2e
