// A person who presses Ctrl+C or Ctrl+Break during an update, and a console
// that closes or a machine that shuts down: the board holds the tool at its
// first packet, inside the update's guarded span; the event comes once the
// board's trace shows the hold, and the tool goes on once the event is
// delivered, so the event lands in the first sector however slowly the
// machine delivers it.
// Natively the event is the signal that stands for it; under Wine, Wine's own
// Ctrl+C (a SIGINT) or the event raised as Windows raises it. Every run is in
// real time, so that the event lands inside the first sector.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/e2e/console_text.h"
#include "tests/e2e/diagnostic_log.h"
#include "tests/e2e/file_contents.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/guarded_span.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/tool_under_way.h"

namespace e2e {
namespace {

// An AMD receiver busy for two seconds after each sector, and a moment
// between the event's delivery and the end of the hold: a signal, or the
// thread that runs the console handlers, may take that long to reach the
// tool on a busy machine, and the sector's time lies still ahead then.
constexpr int AmdBusyPolls = 40;
constexpr std::chrono::milliseconds DeliveryGrace{300};
constexpr char HoldFile[] = "event-delivered";
const std::string AmdSectorLine = "updating" + std::string(AmdBusyPolls, '.') + " Success\n";

struct EventCase {
  const char* name;
  bool nvidia;
  ConsoleEvent event;
  bool logged = false; // with RXFLASH_LOG, which must change nothing of the above
};

std::string CaseName(const testing::TestParamInfo<EventCase>& info) {
  return info.param.name;
}

// The update of image, with event delivered while the board holds its first
// packet; delivered tells whether the tool still ran then.
ToolRun InterruptedUpdate(const EventCase& c, std::vector<uint8_t> image, bool& delivered) {
  ToolRun run{
      .arguments = {"fw.bin"},
      .scenario = {{"vendor", c.nvidia ? "nvidia" : "amd"},
                   {"hold_until", HoldFile},
                   {"receiver", c.nvidia ? nlohmann::json::object() : nlohmann::json{{"busy_polls", AmdBusyPolls}}}},
      .files = {{.name = "fw.bin", .bytes = std::move(image)}},
      .realTime = true,
      .whileRunning =
          [&delivered, event = c.event](const ToolUnderWay& tool) {
            delivered = tool.AwaitTrace(Held);
            if (delivered) {
              tool.Deliver(event);
              std::this_thread::sleep_for(DeliveryGrace);
              tool.Release(HoldFile);
            }
          },
      .event = c.event};
  LogExecutionState(run);
  if (c.logged) {
    run.environment.emplace_back("RXFLASH_LOG", LogFile);
  }
  return run;
}

// The log's line of the console event (its name as the runner delivers it:
// the event, natively with the signal that stands for it) and what the tool
// did with it; then the lines that follow from that.
void ExpectEventLogged(const ToolResult& result, const std::string& event, const std::string& action,
                       const std::vector<LogExpectation>& then) {
  const std::vector<LogLine> log = ParseLog(ReadFileBytes(result.directory->Path() / LogFile));
  const auto line = std::find_if(log.begin(), log.end(), [](const LogLine& l) { return l.event == "console"; });
  ASSERT_NE(line, log.end()) << "no console event in the log";
  EXPECT_TRUE(line->values.at("event").starts_with(event)) << line->text;
  EXPECT_EQ(line->values.at("action"), action) << line->text;
  ExpectLogLines(std::vector<LogLine>(line, log.end()), then);
}

std::string SectorLine(bool nvidia, int sector) {
  return "\tFirmware sector " + std::to_string(sector) + (nvidia ? " updating.... Success\n" : " " + AmdSectorLine);
}

class HeldEvent : public testing::TestWithParam<EventCase> {};

// Two sectors: the run is one that nothing interrupted, to the key wait,
// which reads its line.
TEST_P(HeldEvent, LeavesTheUpdateAsIfNothingHappened) {
  const EventCase& c = GetParam();
  const std::vector<uint8_t> image = PatternImage(2 * SectorBytes, 0x6C);
  bool delivered = false;
  const ToolResult result = RunTool(InterruptedUpdate(c, image, delivered));
  ASSERT_TRUE(delivered) << "the tool ended before the update was under way: " << HowItEnded(result);
  ExpectCompleteUpdate(result, c.nvidia, image,
                       std::string(c.nvidia ? "" : AmdGpio) + Banner + SectorLine(c.nvidia, 1) +
                           SectorLine(c.nvidia, 2) + (c.nvidia ? NvidiaSuccess : AmdSuccess));
  if (c.logged) {
    ExpectEventLogged(result, "Ctrl+C", "held",
                      {{"sector", {{"number", "1"}, {"result", "Success"}}},
                       {"sector", {{"number", "2"}, {"result", "Success"}}},
                       {"waiting", {{"for", "a key"}}}});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldEvent,
                         testing::Values(EventCase{"NvidiaCtrlC", true, ConsoleEvent::CtrlC},
                                         EventCase{"NvidiaCtrlBreak", true, ConsoleEvent::CtrlBreak},
                                         EventCase{"AmdCtrlC", false, ConsoleEvent::CtrlC},
                                         EventCase{"AmdCtrlBreak", false, ConsoleEvent::CtrlBreak},
                                         EventCase{"NvidiaCtrlCLogged", true, ConsoleEvent::CtrlC, true}),
                         CaseName);

class StoppingEvent : public testing::TestWithParam<EventCase> {};

// Three sectors: the first one's line is complete, no packet of the second
// goes out, the link is closed and KAV.DLL released, and the tool ends by
// itself, without a key wait.
TEST_P(StoppingEvent, EndsTheUpdateAfterTheSectorUnderWay) {
  const EventCase& c = GetParam();
  const std::vector<uint8_t> image = PatternImage(3 * SectorBytes, 0x2B);
  bool delivered = false;
  const ToolResult result = RunTool(InterruptedUpdate(c, image, delivered));
  ASSERT_TRUE(delivered) << "the tool ended before the update was under way: " << HowItEnded(result);
  ExpectStopAfterFirstSector(result, c.nvidia, image,
                             std::string(c.nvidia ? "" : AmdGpio) + Banner + SectorLine(c.nvidia, 1));
  if (c.logged) {
    ExpectEventLogged(result, "close", "stop after the sector under way",
                      {{"sector", {{"number", "1"}, {"result", "Success"}}},
                       {"stopped", {{"after_sector", "1"}, {"of", "3"}, {"key_wait", "no"}}},
                       {"register", {{"offset", "0xE280"}, {"wrote", "0x00000200"}}},
                       {"guard", {{"span", "end"}}},
                       {"exit", {{"status", "1"}}}});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppingEvent,
                         testing::Values(EventCase{"NvidiaClose", true, ConsoleEvent::Close},
                                         EventCase{"AmdShutdown", false, ConsoleEvent::Shutdown},
                                         EventCase{"NvidiaCloseLogged", true, ConsoleEvent::Close, true}),
                         CaseName);

} // namespace
} // namespace e2e
