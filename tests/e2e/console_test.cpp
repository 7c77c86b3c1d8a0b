// The tool at a console, tried on a pseudo-terminal as a person would meet
// it: the update's progress dots appear one by one during the pauses between
// them, and the line the person types at the final key wait is taken whole,
// so nothing of it is left for the shell that started the tool. A ^C typed
// during the update changes nothing; typed at the key wait, it ends the tool.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/syscall.h>

#include "tests/e2e/console_text.h"
#include "tests/e2e/file_contents.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/terminal.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/tool_under_way.h"
#include "tests/e2e/trace.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// The end of the verdict, after which the tool waits for a key.
constexpr char Prompt[] = "[ Re-Start the Compucter ]\r\n";
// "abc" and Enter, as a terminal sends it.
constexpr char TypedLine[] = "abc\r";
constexpr char Progress[] = "\tFirmware sector 1 updating";
// Three pauses of 800 ms lie between a sector's first and fourth dot; a
// buffered dot would arrive with the next, or with the line's end.
constexpr milliseconds DotPause{800};
constexpr milliseconds DotSpanAtLeast{1200};
// The terminal's interrupt character, and its echo.
constexpr char Interrupt[] = "\x03";
constexpr char InterruptEcho[] = "^C";

// When each dot after the progress text arrived, and how many came in the
// same read as another dot although the reader had looked less than a
// pause before: dots written one by one, a pause apart, cannot both be new
// then. (A reader kept from the processor for longer reads what came
// meanwhile at once, which says nothing of the tool.)
struct Dots {
  std::vector<std::chrono::steady_clock::time_point> times;
  size_t sharingARead = 0;
};

Dots ProgressDots(const std::vector<Arrival>& arrivals) {
  const size_t progress = Joined(arrivals).find(Progress);
  const size_t from = progress == std::string::npos ? progress : progress + sizeof Progress - 1;
  Dots dots;
  size_t position = 0;
  for (const Arrival& arrival : arrivals) {
    size_t inThisRead = 0;
    for (char c : arrival.text) {
      if (position++ >= from && c == '.') {
        dots.times.push_back(arrival.time);
        ++inThisRead;
      }
    }
    const bool watched = arrival.time - arrival.lookedBefore < DotPause;
    dots.sharingARead += inThisRead > 1 && watched ? inThisRead : 0;
  }
  return dots;
}

TEST(AtATerminal, DotsAppearOneByOneAndTheTypedLineIsTakenWhole) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.Opened()) << "no pseudo-terminal";
  terminal.StartReading(Prompt, TypedLine);
  const ToolResult result = RunTool({.arguments = {"fw.bin"},
                                     .scenario = {{"vendor", "nvidia"}},
                                     .files = {{.name = "fw.bin", .bytes = PatternImage(SectorBytes)}},
                                     .terminal = terminal.ProgramSide(),
                                     // Dots one by one are a matter of real time.
                                     .realTime = true});
  const std::vector<Arrival> arrivals = terminal.StopReading();
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.errors, "");

  // The screen: the tool's text, then the typed line as the terminal echoes it.
  EXPECT_EQ(Joined(arrivals),
            WithTerminalLineEnds(Banner + std::string(Progress) + ".... Success\n" + NvidiaSuccess) + "abc\r\n");

  const Dots dots = ProgressDots(arrivals);
  ASSERT_EQ(dots.times.size(), 4u);
  EXPECT_EQ(dots.sharingARead, 0u) << "dots held back and written together";
  EXPECT_GE(dots.times.back() - dots.times.front(), DotSpanAtLeast);

  EXPECT_EQ(terminal.PendingInput(), "") << "left in the terminal for the next program";
}

// Whether the process is blocked reading its standard input: the key wait.
bool ReadsStandardInput(pid_t process) {
  const std::string call = ReadFileBytes("/proc/" + std::to_string(process) + "/syscall");
  return call.rfind(std::to_string(SYS_read) + " 0x0 ", 0) == 0;
}

// The update on the terminal that controls the tool, where ^C is the
// terminal's own interrupt (the line discipline signals the foreground
// process group), typed by act.
ToolRun UpdateAtTheTerminal(const PseudoTerminal& terminal, const char* vendor,
                            std::function<void(const ToolUnderWay&)> act) {
  return {.arguments = {"fw.bin"},
          .scenario = {{"vendor", vendor}},
          .files = {{.name = "fw.bin", .bytes = PatternImage(SectorBytes)}},
          .terminal = terminal.ProgramSide(),
          .realTime = true,
          .whileRunning = std::move(act),
          .controllingTerminal = true};
}

// ^C once the first dot is on the screen: nothing the tool wrote is still
// in the terminal then, to be thrown away as the interrupt flushes it.
TEST(AtATerminal, CtrlCDuringTheUpdateChangesNothing) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.Opened()) << "no pseudo-terminal";
  terminal.StartReading(Prompt, TypedLine);
  bool typed = false;
  const ToolResult result = RunTool(UpdateAtTheTerminal(terminal, "nvidia", [&](const ToolUnderWay& tool) {
    typed = tool.AwaitTrace(UpdateUnderWay) &&
            tool.Await([&] { return terminal.Shown().find(std::string(Progress) + ".") != std::string::npos; }) &&
            terminal.Type(Interrupt);
  }));
  std::string screen = Joined(terminal.StopReading());
  ASSERT_TRUE(typed) << "the tool ended before the update was under way: " << HowItEnded(result)
                     << "; the screen: " << screen;
  ASSERT_TRUE(result.finished) << "ended by signal " << result.signal;
  EXPECT_EQ(result.exitStatus, 0);

  const size_t echo = screen.find(InterruptEcho);
  ASSERT_NE(echo, std::string::npos) << screen;
  screen.erase(echo, sizeof InterruptEcho - 1);
  EXPECT_EQ(screen,
            WithTerminalLineEnds(Banner + std::string(Progress) + ".... Success\n" + NvidiaSuccess) + "abc\r\n");
  EXPECT_EQ(terminal.PendingInput(), "") << "left in the terminal for the next program";
}

// ^C once the verdict is on the screen and the tool reads the terminal.
TEST(AtATerminal, CtrlCAtTheKeyWaitEndsTheTool) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.Opened()) << "no pseudo-terminal";
  terminal.StartReading(Prompt, "");
  bool typed = false;
  const ToolResult result = RunTool(UpdateAtTheTerminal(terminal, "amd", [&](const ToolUnderWay& tool) {
    typed = tool.Await([&] {
      return terminal.Shown().find(Prompt) != std::string::npos && ReadsStandardInput(tool.Process());
    }) && terminal.Type(Interrupt);
  }));
  const std::string screen = Joined(terminal.StopReading());
  ASSERT_TRUE(typed) << "the tool ended before its key wait: " << HowItEnded(result) << "; the screen: " << screen;
  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_EQ(screen, WithTerminalLineEnds(AmdGpio + std::string(Banner) + "\tFirmware sector 1 updating Success\n" +
                                         AmdSuccess) +
                        InterruptEcho);
}

} // namespace
} // namespace e2e
