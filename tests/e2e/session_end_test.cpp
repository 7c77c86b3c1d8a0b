// The end of the session (shutdown, restart, log-off) during an update,
// under Wine: Wine's `wineboot -e -s` asks every top-level window of every
// program in the prefix whether the session may end, one program after
// another; a refusal stops it there (status 1, and WM_ENDSESSION with FALSE
// to those asked), otherwise each program asked is told that the session
// ends and then ended (status 0). A program without a window is left as it
// is. These runs have a prefix of their own (tests/windows/CMakeLists.txt),
// one run at a time.
//
// The board holds the tool at a known point (its first packet, inside the
// guarded span; or its first register write, before the banner and the
// start-up pause) while the test acts, then lets it go on. The tool's
// window and calls show in Wine's relay log (session_guard.h).
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>

#include "tests/e2e/console_text.h"
#include "tests/e2e/file_contents.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/guarded_span.h"
#include "tests/e2e/run_directory.h"
#include "tests/e2e/session_guard.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/tool_under_way.h"
#include "tests/e2e/trace.h"
#include "tests/e2e/update_checks.h"
#include "tests/e2e/wine_program.h"
#include "tests/e2e/wine_repair.h"

namespace e2e {
namespace {

constexpr char HoldFile[] = "session-ended";
constexpr int Refused = 1;
constexpr int Ended = 0;
// The messages of a session's end to the window, as the relay log shows
// them: the question, and the news that it ends all the same.
constexpr char QueryEndSession[] = "msg=WM_QUERYENDSESSION,";
constexpr char SessionEnds[] = "msg=WM_ENDSESSION,wp=00000001,";

// A run of wineboot -e -s in the prefix of the runs: its exit status (-1
// when it did not end by itself) and what it wrote, which a failure shows.
struct SessionEnd {
  int status = -1;
  std::string said;
};

std::ostream& operator<<(std::ostream& stream, const SessionEnd& end) {
  return stream << "wineboot -e -s ended with status " << end.status << " and wrote \"" << end.said << "\"";
}

SessionEnd EndSession() {
  const RunDirectory directory;
  const Completion completion = RunInPrefix({"wineboot", "-e", "-s"}, directory.Path());
  EXPECT_TRUE(completion.hung.empty()) << "wineboot -e -s did not end: " << completion.hung;
  return {completion.finished ? completion.exitStatus : -1,
          ReadFileBytes(directory.Path() / "wine-program-output.txt") +
              ReadFileBytes(directory.Path() / "wine-program-errors.txt")};
}

// An update of image on the board of scenario, in real time.
ToolRun Update(bool nvidia, std::vector<uint8_t> image, const nlohmann::json& scenario) {
  ToolRun run{.arguments = {"fw.bin"},
              .scenario = {{"vendor", nvidia ? "nvidia" : "amd"}},
              .files = {{.name = "fw.bin", .bytes = std::move(image)}},
              .realTime = true};
  run.scenario.update(scenario);
  LogGuard(run);
  return run;
}

std::string SectorLines(bool nvidia, int sectors) {
  std::string lines;
  for (int sector = 1; sector <= sectors; ++sector) {
    lines +=
        "\tFirmware sector " + std::to_string(sector) + (nvidia ? " updating.... Success\n" : " updating Success\n");
  }
  return lines;
}

std::string UpdateOutput(bool nvidia, int sectors, bool verdict) {
  return std::string(nvidia ? "" : AmdGpio) + Banner + SectorLines(nvidia, sectors) +
         (verdict ? (nvidia ? NvidiaSuccess : AmdSuccess) : "");
}

struct BoardCase {
  const char* name;
  bool nvidia;
};

// A run of the tool alone in the prefix (no console_event.exe, whose relay
// log would join the tool's): should Wine have started its desktop process
// for it, the desktop was down, which its holder is there to prevent, and
// the case is Wine's failure (wine_repair.h).
ToolResult RunAlone(const ToolRun& run) {
  ToolResult result = RunTool(run);
  if (DesktopStartedByRun(result.trace)) {
    NoteWineFailure(WineFailure::DesktopDown, "Wine started its desktop process for the run: the desktop of " +
                                                  WinePrefix().string() + " was down");
  }
  return result;
}

// Every case starts with the prefix's desktop up.
class SessionCase : public testing::Test {
protected:
  void SetUp() override {
    CheckDesktop();
  }
};

class RefusedShutdown : public SessionCase, public testing::WithParamInterface<BoardCase> {};

// During the first sector of two: refused, and the run is one that nothing
// interrupted.
TEST_P(RefusedShutdown, LeavesTheUpdateAsIfNothingHappened) {
  const bool nvidia = GetParam().nvidia;
  const std::vector<uint8_t> image = PatternImage(2 * SectorBytes, 0x3D);
  ToolRun run = Update(nvidia, image, {{"hold_until", HoldFile}});
  SessionEnd shutdown;
  bool held = false;
  run.whileRunning = [&](const ToolUnderWay& tool) {
    held = tool.AwaitTrace(Held);
    if (!held) {
      return;
    }
    // wineboot waits for the window's answers, and a window that let the
    // session end would wait for the update to stop, which the hold keeps
    // from going on: the hold ends once the window has been asked (or
    // wineboot has ended without asking it).
    std::atomic<bool> ended{false};
    std::thread ending([&] {
      shutdown = EndSession();
      ended = true;
    });
    tool.AwaitTrace([&](const Trace& trace) { return ended || WindowCalled(trace, QueryEndSession).has_value(); });
    tool.Release(HoldFile);
    ending.join();
  };
  const ToolResult result = RunAlone(run);
  ASSERT_TRUE(held) << "the tool ended before the update was under way: " << HowItEnded(result);
  const std::optional<size_t> asked = WindowCalled(result.trace, QueryEndSession);
  ASSERT_TRUE(asked.has_value()) << "the guard's window was not asked whether the session may end; " << shutdown
                                 << (DesktopStartedByRun(result.trace) ? DesktopStartedNote : "");
  EXPECT_LT(*asked, Transfers(result.trace).first) << "asked after the first packet";
  EXPECT_EQ(shutdown.status, Refused) << shutdown;
  ExpectCompleteUpdate(result, nvidia, image, UpdateOutput(nvidia, 2, true));
  ExpectGuardAroundTransfers(result);
}

INSTANTIATE_TEST_SUITE_P(Boards, RefusedShutdown, testing::Values(BoardCase{"Nvidia", true}, BoardCase{"Amd", false}),
                         [](const testing::TestParamInfo<BoardCase>& info) { return std::string(info.param.name); });

// During the first sector of three, the session ends all the same: the
// window's answer waits until the update has stopped after that sector, the
// link closed and KAV.DLL released, since Windows may end the tool once it
// has its answer.
using SessionEndingAnyway = SessionCase;
TEST_F(SessionEndingAnyway, StopsTheUpdateAfterTheSectorUnderWay) {
  const std::vector<uint8_t> image = PatternImage(3 * SectorBytes, 0x4E);
  ToolRun run = Update(true, image, {{"hold_until", HoldFile}});
  run.event = ConsoleEvent::SessionEnd;
  bool told = false;
  run.whileRunning = [&](const ToolUnderWay& tool) {
    if (tool.AwaitTrace(Held)) {
      tool.Deliver(ConsoleEvent::SessionEnd);
      told = tool.AwaitTrace([](const Trace& trace) { return WindowCalled(trace, SessionEnds).has_value(); });
      tool.Release(HoldFile);
    }
  };
  const ToolResult result = RunTool(run);
  ASSERT_TRUE(told) << "the guard's window was not told that the session ends: " << HowItEnded(result);
  ExpectStopAfterFirstSector(result, true, image, UpdateOutput(true, 1, false));
  ExpectGuardAroundTransfers(result);
  const std::optional<size_t> answered = WindowReturned(result.trace, SessionEnds);
  ASSERT_TRUE(answered.has_value()) << result.errors;
  size_t released = 0;
  for (size_t i = 0; i < result.trace.size(); ++i) {
    const nlohmann::json& entry = result.trace[i];
    released = entry["call"] == "library_unloaded" && entry["lib"] == "KAV.DLL" ? i : released;
  }
  EXPECT_GT(*answered, released) << "the window answered before KAV.DLL was released";
  EXPECT_GT(*answered, Transfers(result.trace).last) << "the window answered before the link was closed";
}

// At the start-up pause and at the key wait the tool has no window: a
// shutdown is not refused, and leaves the tool to go on (the key wait ends
// with the end of its input).
using ShutdownOutsideTheSpan = SessionCase;
TEST_F(ShutdownOutsideTheSpan, IsNotRefused) {
  const std::vector<uint8_t> image = PatternImage(SectorBytes, 0x5F);
  ToolRun run = Update(false, image, {{"hold_until", HoldFile}, {"hold_at", "register_write"}});
  run.inputOpen = true;
  SessionEnd atStart;
  SessionEnd atKeyWait;
  bool held = false;
  run.whileRunning = [&](const ToolUnderWay& tool) {
    held = tool.AwaitTrace(Held);
    if (!held) {
      return;
    }
    atStart = EndSession();
    tool.Release(HoldFile);
    if (tool.AwaitTrace(WindowDestroyed)) {
      atKeyWait = EndSession();
    }
    tool.EndInput();
  };
  const ToolResult result = RunAlone(run);
  ASSERT_TRUE(held) << "the tool ended before the board held it: " << HowItEnded(result);
  EXPECT_EQ(atStart.status, Ended) << atStart;
  EXPECT_EQ(atKeyWait.status, Ended) << atKeyWait;
  ASSERT_TRUE(result.finished) << Unfinished(result);
  EXPECT_EQ(result.output, UpdateOutput(false, 1, true));
  EXPECT_EQ(result.exitStatus, 0);
  ExpectImageFlashed(result, image);
  ExpectLeftClosed(result, false);
  ExpectGuardAroundTransfers(result);
}

// A packet write that fails ends the span too: the block reason is removed,
// the window destroyed and the Close item enabled again.
using FailedDownload = SessionCase;
TEST_F(FailedDownload, EndsTheGuard) {
  const ToolResult result = RunAlone(Update(false, PatternImage(2 * SectorBytes, 0x60),
                                            {{"receiver", {{"fail_write", {{"sector", 1}, {"packet", 7}}}}}}));
  ASSERT_TRUE(result.finished) << Unfinished(result);
  EXPECT_EQ(result.output,
            UpdateOutput(false, 1, false) + "ATI API Write I2C  fail\n\tFirmware can not be downloaded\n");
  ExpectSpanAroundTransfers(result);
  ExpectGuardAroundTransfers(result);
}

} // namespace
} // namespace e2e
