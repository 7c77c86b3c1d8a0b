// How one run of the real executable is started: natively on this host, or
// (later) the Windows build under Wine. Everything above this seam works with
// directories and files only, so the same scenarios serve both.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace e2e {

// The console control events of Windows, with their numbers there, as a
// person or the system raises them during a run; and the end of the session
// that goes on although the tool refused it (the person chose to shut down
// anyway), which Windows tells a program's windows with WM_ENDSESSION,
// whose number it takes.
enum class ConsoleEvent { CtrlC = 0, CtrlBreak = 1, Close = 2, Shutdown = 6, SessionEnd = 0x16 };

// The tool while it runs, for a case that acts on it meanwhile.
class RunningTool {
public:
  virtual ~RunningTool() = default;
  // The process the runner started: the tool's, or under Wine the Wine
  // process that runs it (or the program that started it, see Deliver).
  virtual pid_t Process() const = 0;
  // Whether it has ended (it is reaped only afterwards).
  virtual bool Ended() const = 0;
  // Empty while the run is within its limit (run_limit.h), else which bound
  // it passed; the runner ends it then.
  virtual std::string Exceeded() const = 0;
  // Raises the event in the tool as the runner can: natively as the signal
  // that stands for it. A runner that must start the tool otherwise to
  // deliver an event delivers only the one Invocation::event names.
  virtual void Deliver(ConsoleEvent event) = 0;
  // Ends the standard input that Invocation::inputOpen keeps open: the key
  // wait returns, at the end of input.
  virtual void EndInput() = 0;
};

struct Invocation {
  std::vector<std::string> arguments;        // after the program name
  std::filesystem::path workDirectory;       // the tool's current directory: KAV.DLL and the image lie here
  std::filesystem::path libraryDirectory;    // searched for USER32, nvapi.dll and atipdlxx.dll
  std::filesystem::path executableDirectory; // the executable's own, when the runner copies it (else empty)
  std::filesystem::path scenario;            // handed to the simulated board through its environment variable
  std::filesystem::path input;               // standard input, read from this file
  // More variables for the tool's process, set over the runner's own.
  std::vector<std::pair<std::string, std::string>> environment;
  // A terminal (the subsidiary side of a pseudo-terminal) that is the tool's
  // standard input and output instead of the two files, when not -1.
  int terminal = -1;
  std::filesystem::path output; // standard output, written to this file
  std::filesystem::path errors; // standard error, written to this file
  // Standard input is a pipe that stays open and empty until the tool has
  // ended or whileRunning ends it (the file above is not read): the key wait
  // waits until then.
  bool inputOpen = false;
  // The terminal becomes the tool's controlling terminal, in a session of
  // its own, so that the terminal's own interrupt character reaches it.
  bool controllingTerminal = false;
  // Done on the test's thread once the tool has started; the runner then
  // waits for the tool's end as usual.
  std::function<void(RunningTool&)> whileRunning;
  // The one event whileRunning delivers, if any.
  std::optional<ConsoleEvent> event;
  // Asked whenever the run's limit is (run_limit.h): why what the run needs
  // outside the tool is gone (under Wine the prefix's server, without which
  // a Wine process may wait for ever), which ends the run at once; empty
  // while it is there.
  std::function<std::string()> environmentGone;
};

struct Completion {
  int exitStatus = 0;    // as the tool returned it, taken as a signed 8-bit value: -1, not 255
  bool finished = false; // false when the run was killed or died from a signal
  // Whether the tool read standard input at all. Its key wait is a read
  // through the C library's buffered input, which may take more of a file
  // than the one character it drops; the process ends right after, so how
  // far it read says nothing.
  bool inputRead = false;
  int signal = 0; // the signal that ended the process, 0 when it exited
  // Why the runner ended a run that did not end by itself; empty otherwise.
  std::string hung;
  // Why the process could not be started at all; empty when it was.
  std::string notStarted;
};

// What the tool's diagnostic log should say of the system a runner runs it
// on (its "system" line), learnt otherwise than the tool learns it.
struct SystemFacts {
  std::string version;
  std::string wow64; // yes or no
};

class ToolRunner {
public:
  virtual ~ToolRunner() = default;

  // Where the simulated board's full set of stand-in libraries was built,
  // and the variants: <variants>/<export>/ holds the one library that lacks
  // <export>.
  virtual std::filesystem::path StandInDirectory() const = 0;
  virtual std::filesystem::path VariantDirectory() const = 0;
  // Where the stand-ins of one run go, given that run's own directory.
  virtual std::filesystem::path LibraryDirectory(const std::filesystem::path& runDirectory) const = 0;
  // The directory the executable is run from, given the run's own directory;
  // empty when it runs where it was built, which no run may add files to.
  virtual std::filesystem::path ExecutableDirectory(const std::filesystem::path& runDirectory) const = 0;
  // True when a file without write (read) permission cannot be opened for
  // writing (reading) by the tool, also when the tests run as root.
  virtual bool ObeysFilePermissions() const = 0;
  // True when the executable's pauses can go to the board's simulated clock
  // (the POSIX build only: a Windows build always sleeps).
  virtual bool SimulatesClock() const {
    return false;
  }

  // Variables that make the run log each change of the thread execution
  // state on standard error (Wine's log of its stub); none where there is no
  // such state (POSIX).
  virtual std::vector<std::pair<std::string, std::string>> ExecutionStateLog() const {
    return {};
  }

  // The variable that places the tool's receiver lock, for a case whose
  // runs must meet at one lock: natively TMPDIR, which the runner otherwise
  // makes each run's own. Empty where the runs of one test meet at one lock
  // already: under Wine the prefix's (Wine keeps its server's socket below
  // TMPDIR, so a run may not be given another).
  virtual std::string LockDirectoryVariable() const {
    return {};
  }

  virtual SystemFacts System() const = 0;
  // The file version of a stand-in library, as the log should name it.
  virtual std::string LibraryVersion(const std::string& file) const = 0;

  virtual Completion Run(const Invocation& invocation) const = 0;
};

// The runner this test build was configured for.
const ToolRunner& SelectedRunner();

} // namespace e2e
