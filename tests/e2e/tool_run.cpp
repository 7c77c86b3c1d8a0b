/*
 * Turns the description of a run into files in a fresh directory, has the selected runner start
 * the tool on them, and gathers the output, trace and flash into one result. Execute does the work
 * in that order, since the tool finds its scenario, input, files and libraries on disk when it
 * starts. It reports a hung run itself but only collects anomalies; RunTool adds the judgement of
 * those. Unfinished and HowItEnded put a result into words for failure messages.
 */
#include "tests/e2e/tool_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

#include "tests/e2e/file_contents.h"
#include "tests/e2e/stand_ins.h"
#include "tests/e2e/tool_runner.h"
#include "tests/e2e/tool_under_way.h"

namespace e2e {
namespace {

// Names inside the run directory; the scenario names its output files
// relative to the tool's current directory.
constexpr char ScenarioFile[] = "scenario.json";
constexpr char TraceFile[] = "trace.jsonl";
constexpr char FlashFile[] = "flash.bin";
constexpr char InputFile[] = "stdin.txt";
constexpr char OutputFile[] = "stdout.txt";
constexpr char ErrorFile[] = "stderr.txt";

void WriteFile(const std::filesystem::path& path, const void* bytes, size_t size) {
  // The stream is a temporary, so the file is flushed and closed when the statement ends, before
  // the tool can open it.
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

void PlaceFile(const std::filesystem::path& directory, const PlacedFile& file) {
  const std::filesystem::path path = directory / file.name;
  WriteFile(path, file.bytes.data(), file.bytes.size());
  using std::filesystem::perms;
  // Permissions are narrowed only after the bytes are written. Read-only alone gives 0444,
  // unreadable alone 0200, and both together no permission at all; with neither, the file keeps
  // its default mode.
  if (file.readOnly || file.unreadable) {
    perms permissions = file.readOnly ? perms::none : perms::owner_write;
    if (!file.unreadable) {
      permissions |= perms::owner_read | perms::group_read | perms::others_read;
    }
    std::filesystem::permissions(path, permissions);
  }
}

// The image file the tool is told to flash, when the run places it.
const std::vector<uint8_t>* ImageFile(const ToolRun& run) {
  for (const PlacedFile& file : run.files) {
    // Only a command line of exactly one argument that equals a placed file's name counts.
    // Otherwise the result is null, and the anomalies are looked for without an image. The pointer
    // leads into run.files, so it is valid only as long as the run.
    if (run.arguments.size() == 1 && file.name == run.arguments.front()) {
      return &file.bytes;
    }
  }
  return nullptr;
}

} // namespace

ToolResult Execute(const ToolRun& run) {
  const ToolRunner& runner = SelectedRunner();
  ToolResult result;
  result.directory = std::make_unique<RunDirectory>();
  const std::filesystem::path& root = result.directory->Path();

  Invocation invocation;
  invocation.arguments = run.arguments;
  invocation.workDirectory = root / run.directory;
  std::filesystem::create_directories(invocation.workDirectory);
  invocation.libraryDirectory = runner.LibraryDirectory(root);
  invocation.executableDirectory = runner.ExecutableDirectory(root);
  invocation.scenario = root / ScenarioFile;
  invocation.input = root / InputFile;
  invocation.environment = run.environment;
  invocation.terminal = run.terminal;
  invocation.output = root / OutputFile;
  const std::filesystem::path tracePath = invocation.workDirectory / TraceFile;
  // With errorsInTrace both names lead to the same file, and the errors are picked out of the
  // trace again after the run.
  invocation.errors = run.errorsInTrace ? tracePath : root / ErrorFile;
  invocation.inputOpen = run.inputOpen;
  invocation.controllingTerminal = run.controllingTerminal;
  invocation.event = run.event;
  if (run.whileRunning) {
    // The lambda refers to locals of this function, which is sound because it is called during
    // runner.Run below, while they still exist.
    invocation.whileRunning = [&](RunningTool& tool) {
      run.whileRunning(ToolUnderWay(tool, tracePath, invocation.errors));
    };
  }

  // The case's scenario is copied and then completed, so a "trace", "flash_out" or "clock" of the
  // case's own is overwritten. The file names are relative to the tool's current directory, where
  // they are read back below.
  nlohmann::json scenario = run.scenario;
  scenario["trace"] = TraceFile;
  scenario["flash_out"] = FlashFile;
  // The clock is simulated only if the case does not ask for real time and the runner can do it;
  // the result records the choice so that a case knows how to take the trace's times.
  result.simulatedClock = !run.realTime && runner.SimulatesClock();
  scenario["clock"] = result.simulatedClock ? "simulated" : "real";
  const std::string scenarioText = scenario.dump(2);
  WriteFile(invocation.scenario, scenarioText.data(), scenarioText.size());
  WriteFile(invocation.input, run.input.data(), run.input.size());
  for (const PlacedFile& file : run.files) {
    PlaceFile(invocation.workDirectory, file);
  }
  if (!run.besideExecutable.empty()) {
    if (invocation.executableDirectory.empty()) {
      ADD_FAILURE() << "this runner starts the executable where it was built: nothing can be put beside it";
      // The tool is not started here: the result goes back with its defaults, so finished is false
      // and the trace is empty.
      return result;
    }
    std::filesystem::create_directories(invocation.executableDirectory);
    for (const PlacedFile& file : run.besideExecutable) {
      PlaceFile(invocation.executableDirectory, file);
    }
  }
  StageStandIns(runner, run.standIns, invocation.workDirectory, invocation.libraryDirectory);

  const Completion completion = runner.Run(invocation);
  result.exitStatus = completion.exitStatus;
  result.finished = completion.finished;
  result.signal = completion.signal;
  result.inputRead = completion.inputRead;
  result.hung = completion.hung;
  result.notStarted = completion.notStarted;
  result.output = ReadFileBytes(invocation.output);
  result.trace = ParseTrace(ReadFileBytes(tracePath));
  if (run.errorsInTrace) {
    // Each entry holds one line without its end, so "a" and "b" become "a\nb\n".
    for (const nlohmann::json& line : CallsOf(result.trace, "stderr")) {
      result.errors += line.at("text").get<std::string>() + "\n";
    }
  } else {
    result.errors = ReadFileBytes(invocation.errors);
  }
  const std::string flash = ReadFileBytes(invocation.workDirectory / FlashFile);
  result.flash.assign(flash.begin(), flash.end());
  result.anomalies = FindAnomalies(result.trace, ImageFile(run));
  if (result.trace.empty()) {
    std::cout << "The run left no trace: " << HowItEnded(result) << "\n";
  }
  // Only a run that had to be ended fails the test here. A crash or a failed start is left in the
  // result for the caller to check.
  if (!result.hung.empty()) {
    std::string command = "rxflash";
    for (const std::string& argument : run.arguments) {
      command += " " + argument;
    }
    ADD_FAILURE() << Unfinished(result) << " (" << command << ", " << result.directory->Path().string()
                  << "); the board's last entry: " << (result.trace.empty() ? "none" : result.trace.back().dump());
  }
  return result;
}

// Meant for a result whose finished is false. The reasons in words are tried first, because the
// signal alone would not tell a run that was never started, or one that was ended on purpose, from
// a crash.
std::string Unfinished(const ToolResult& result) {
  if (!result.notStarted.empty()) {
    return "was never started: " + result.notStarted;
  }
  if (!result.hung.empty()) {
    return "did not end, ended by the harness: " + result.hung;
  }
  return "did not finish: ended by signal " + std::to_string(result.signal) + " (a crash or a sanitizer's abort)";
}

std::string HowItEnded(const ToolResult& result) {
  std::string how;
  if (!result.notStarted.empty()) {
    how = "the process was never started (" + result.notStarted + ")";
  } else if (result.finished) {
    how = "the process was started and exited with status " + std::to_string(result.exitStatus);
  } else {
    how = "the process was started and " + Unfinished(result);
  }
  how += "; standard output: \"" + result.output + "\"; standard error: \"" + result.errors + "\"; the board's trace: ";
  if (result.trace.empty()) {
    how += "none";
  } else {
    how += std::to_string(result.trace.size()) + " entries, the last " + result.trace.back().dump();
  }
  // A result that did not come from Execute may hold no directory.
  if (result.directory) {
    how += " (" + result.directory->Path().string() + ")";
  }
  return how;
}

ToolResult RunTool(const ToolRun& run) {
  ToolResult result = Execute(run);
  for (const std::string& problem : AnomalyProblems(result.anomalies, run.expectedAnomalies)) {
    ADD_FAILURE() << problem;
  }
  return result;
}

} // namespace e2e
