// One run of the real rxflash on the simulated board: what goes in (command
// line, scenario, stand-in libraries, files, standard input) and everything
// that comes out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/anomalies.h"
#include "tests/e2e/run_directory.h"
#include "tests/e2e/tool_runner.h"

namespace e2e {

class ToolUnderWay;

// A file put into the tool's current directory before the run.
struct PlacedFile {
  std::string name;
  std::vector<uint8_t> bytes;
  bool readOnly = false;
  bool unreadable = false; // without read permission
};

// Which stand-in libraries the run gets: the full set unless told otherwise.
struct StandIns {
  std::set<std::string> absent;  // file names of libraries left out: "nvapi.dll", "KAV.DLL", ...
  std::set<std::string> lacking; // exports whose library is replaced by the variant that lacks them
};

struct ToolRun {
  std::vector<std::string> arguments;
  // The tool's current directory, below the run's own and made for the run
  // (empty: the run's own); KAV.DLL and the files are put there.
  std::string directory;
  nlohmann::json scenario = nlohmann::json::object();
  StandIns standIns;
  std::vector<PlacedFile> files;
  // Put beside the executable (only by a runner that copies it for the run).
  std::vector<PlacedFile> besideExecutable;
  // Standard input. Not empty unless a case wants the end of input: at its
  // end a read and no read look the same (ToolResult::inputRead).
  std::string input = "k\n";
  // More variables for the tool's process, set over the test's own.
  std::vector<std::pair<std::string, std::string>> environment;
  // When not -1: a terminal that stands in for the input above and for the
  // output file (the output is then whatever is read from the terminal).
  int terminal = -1;
  // The kinds of anomaly (anomalies.h) this case makes happen on purpose;
  // any other fails the run, and so does one of these that does not occur.
  std::set<std::string> expectedAnomalies;
  // The tool's pauses are slept for real. Otherwise, where the runner can,
  // the board keeps a simulated clock: the run waits for nothing and the
  // trace still shows each pause at its exact length.
  bool realTime = false;
  // Done on the test's thread while the tool runs (tool_under_way.h), for a
  // case that acts on it meanwhile: a console event once the trace shows the
  // moment for it.
  std::function<void(const ToolUnderWay&)> whileRunning;
  // The one console event whileRunning delivers, if any (a runner may have
  // to start the tool otherwise to deliver it).
  std::optional<ConsoleEvent> event;
  // Standard input is a pipe that stays open and empty (input above is not
  // used) until whileRunning ends it: the key wait waits until then, or until
  // the tool is ended.
  bool inputOpen = false;
  // The terminal is the tool's controlling terminal, so that the terminal's
  // own interrupt character (^C) reaches it.
  bool controllingTerminal = false;
  // Standard error goes into the trace's file, each line where it came
  // among the board's (as "stderr" entries, trace.h), as well as into errors.
  bool errorsInTrace = false;
};

struct ToolResult {
  std::string output; // standard output, byte for byte
  std::string errors; // standard error
  int exitStatus = 0;
  bool finished = false;
  int signal = 0;                    // the signal that ended the process, 0 when it exited
  std::string hung;                  // why the harness ended a run that did not end (run_limit.h)
  std::string notStarted;            // why the process could not be started; empty when it was
  bool inputRead = false;            // see Completion
  bool simulatedClock = false;       // the trace's times are the board's simulated clock
  std::vector<nlohmann::json> trace; // the simulated board's trace, one object per line
  std::vector<uint8_t> flash;        // the receiver's flash as the board left it
  std::vector<Anomaly> anomalies;    // noted by the board, or seen on the wire against the image file
  std::unique_ptr<RunDirectory> directory;
};

// Runs the tool and gathers what came out. A run that the harness had to
// end (ToolResult::hung) fails the current test, saying what the board saw
// last.
ToolResult Execute(const ToolRun& run);

// Why a run did not finish, in words: never started, ended by the harness,
// or by which signal (a crash, a sanitizer's abort).
std::string Unfinished(const ToolResult& result);

// How a run ended, for a case that waited for a point the run never reached:
// whether its process was started at all, its exit status or the signal that
// ended it, its standard output and standard error (under Wine with Wine's
// own lines among the tool's), and how far the board's trace got.
std::string HowItEnded(const ToolResult& result);

// Execute, and a test failure for each anomaly the case did not expect and
// each expected one that did not occur.
ToolResult RunTool(const ToolRun& run);

} // namespace e2e
