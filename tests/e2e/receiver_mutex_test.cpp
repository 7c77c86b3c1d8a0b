// The receiver's lock on Windows, the shipped build under Wine: a mutex in
// the Global\ namespace, which runs in every logon session meet. Wine has
// one logon session, so a name without Global\ would pass every run here:
// the name the run asks for is checked whole, in its log and by another
// program that opens the mutex by that name. And a holder that ends without
// releasing it while another program keeps the mutex open leaves it
// abandoned: the next run takes it, says so in its log, and flashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "tests/e2e/console_text.h"
#include "tests/e2e/diagnostic_log.h"
#include "tests/e2e/exit_statuses.h"
#include "tests/e2e/file_contents.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/run_directory.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/tool_under_way.h"
#include "tests/e2e/trace.h"
#include "tests/e2e/update_checks.h"
#include "tests/e2e/wine_program.h"

namespace e2e {
namespace {

constexpr char MutexName[] = "Global\\rxflash: Flash Receiver I2C bus";
constexpr char MutexHoldFile[] = "go-on";
constexpr char OpenedFile[] = "mutex-opened";
constexpr char DoneFile[] = "mutex-done";
// mutex_keeper.exe's status when no mutex has the name.
constexpr int KeeperFoundNoMutex = 2;

// A one-sector NVIDIA update, with the log, that the board holds at its
// first packet until the hold file appears; a lone run gets the file
// beforehand and goes straight on.
ToolRun LoggedHeldUpdate(const std::vector<uint8_t>& image, bool lone) {
  ToolRun run{.arguments = {"fw.bin"},
              .scenario = {{"vendor", "nvidia"}, {"hold_until", MutexHoldFile}},
              .files = {{.name = "fw.bin", .bytes = image}},
              .environment = {{"RXFLASH_LOG", LogFile}}};
  if (lone) {
    run.files.push_back({.name = MutexHoldFile});
  }
  return run;
}

std::vector<LogLine> LogOfRun(const ToolResult& result) {
  return ParseLog(ReadFileBytes(result.directory->Path() / LogFile));
}

const LogLine* LockLineOf(const std::vector<LogLine>& log) {
  const auto line = std::find_if(log.begin(), log.end(), [](const LogLine& l) { return l.event == "lock"; });
  return line == log.end() ? nullptr : &*line;
}

// mutex_keeper.exe in the prefix of the tool's runs, in its own directory.
class MutexKeeper {
public:
  Completion Run() const {
    return RunInPrefix({RXFLASH_WINDOWS_MUTEX_KEEPER, MutexName, OpenedFile, DoneFile}, Directory.Path());
  }
  bool Opened() const {
    return std::filesystem::exists(Directory.Path() / OpenedFile);
  }
  void LetGo() const {
    std::ofstream{Directory.Path() / DoneFile};
  }
  std::string Said() const {
    return ReadFileBytes(Directory.Path() / "wine-program-errors.txt");
  }

private:
  RunDirectory Directory;
};

// While a run holds the receiver, its mutex is the one of the whole name,
// Global\ included: the run's log names it so, and another program finds it
// by that name.
TEST(ReceiverMutex, IsTheGlobalOneOfTheWholeName) {
  const std::vector<uint8_t> image = PatternImage(SectorBytes, 0x71);
  const MutexKeeper keeper;
  keeper.LetGo(); // the keeper ends as soon as it has opened the mutex
  std::optional<Completion> opened;
  ToolRun run = LoggedHeldUpdate(image, false);
  run.whileRunning = [&](const ToolUnderWay& tool) {
    if (tool.AwaitTrace(Held)) {
      opened = keeper.Run();
    }
    tool.Release(MutexHoldFile);
  };
  const ToolResult result = RunTool(run);
  ASSERT_TRUE(opened) << "the run ended before the board held it";
  EXPECT_TRUE(opened->finished);
  EXPECT_NE(opened->exitStatus, KeeperFoundNoMutex)
      << "no mutex named " << MutexName << " while the run held the receiver";
  EXPECT_EQ(opened->exitStatus, 0) << keeper.Said();
  ASSERT_TRUE(result.finished) << Unfinished(result);
  EXPECT_EQ(result.exitStatus, StatusDone);
  const std::vector<LogLine> log = LogOfRun(result);
  const LogLine* lock = LockLineOf(log);
  ASSERT_NE(lock, nullptr) << "no lock line in the log";
  EXPECT_EQ(lock->values.at("name"), MutexName) << lock->text;
  EXPECT_EQ(lock->values.at("result"), "taken") << lock->text;
}

// The holder is killed while another program keeps the mutex open: the
// mutex outlives it, abandoned. The next run takes it, says so, and flashes.
TEST(ReceiverMutex, AbandonedByAKilledHolderIsTaken) {
  const std::vector<uint8_t> image = PatternImage(SectorBytes, 0x2E);
  const MutexKeeper keeper;
  std::optional<Completion> kept;
  std::atomic<bool> keeperEnded = false;
  std::thread keeping;
  bool killed = false;
  ToolRun holder = LoggedHeldUpdate(image, false);
  holder.whileRunning = [&](const ToolUnderWay& tool) {
    if (!tool.AwaitTrace(Held)) {
      return;
    }
    keeping = std::thread([&] {
      kept = keeper.Run();
      keeperEnded = true;
    });
    killed = tool.Await([&] { return keeper.Opened() || keeperEnded; }) && keeper.Opened() &&
             kill(tool.Process(), SIGKILL) == 0;
    if (!killed) {
      tool.Release(MutexHoldFile);
    }
  };
  const ToolResult held = Execute(holder);
  std::optional<ToolResult> taken;
  if (killed) {
    taken = RunTool(LoggedHeldUpdate(image, true));
  }
  keeper.LetGo();
  if (keeping.joinable()) {
    keeping.join();
  }
  ASSERT_TRUE(killed) << "the keeper did not get the mutex open while the holder ran (keeper's status "
                      << (kept ? kept->exitStatus : -1) << "): " << keeper.Said();
  EXPECT_FALSE(held.finished);
  ASSERT_TRUE(kept && kept->finished);
  EXPECT_EQ(kept->exitStatus, 0) << keeper.Said();

  const ToolResult& next = *taken;
  ASSERT_TRUE(next.finished) << Unfinished(next);
  EXPECT_EQ(next.exitStatus, StatusDone);
  EXPECT_EQ(next.output, std::string(Banner) + "\tFirmware sector 1 updating.... Success\n" + NvidiaSuccess);
  ExpectImageFlashed(next, image);
  const std::vector<LogLine> log = LogOfRun(next);
  const LogLine* lock = LockLineOf(log);
  ASSERT_NE(lock, nullptr) << "no lock line in the log";
  EXPECT_EQ(lock->values.at("result"), "taken") << lock->text;
  EXPECT_EQ(lock->values.count("abandoned") ? lock->values.at("abandoned") : "", "yes") << lock->text;
}

} // namespace
} // namespace e2e
