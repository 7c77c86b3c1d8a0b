// The tool while it runs, as a case that acts on it meanwhile sees it: the
// board's trace and the tool's standard error so far, and the console events
// it can deliver. Every wait ends when the tool ends, or when the run passes
// its limit (run_limit.h), whichever comes first.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "tests/e2e/tool_runner.h"
#include "tests/e2e/trace.h"

namespace e2e {

class ToolUnderWay {
public:
  ToolUnderWay(RunningTool& tool, std::filesystem::path trace, std::filesystem::path errors);

  // Waits until the trace so far (its complete lines) satisfies condition;
  // false when the tool ended or passed its limit first.
  bool AwaitTrace(const std::function<bool(const Trace&)>& condition) const;
  // Waits until the tool's standard error so far holds text; false likewise.
  bool AwaitErrors(const std::string& text) const;
  // Waits until condition holds; false likewise.
  bool Await(const std::function<bool()>& condition) const;

  // The process the runner started (RunningTool::Process).
  pid_t Process() const {
    return Tool.Process();
  }
  void Deliver(ConsoleEvent event) const {
    Tool.Deliver(event);
  }
  // Ends the standard input kept open for the run (ToolRun::inputOpen).
  void EndInput() const {
    Tool.EndInput();
  }
  // Makes the file a board's "hold_until" waits for, in the tool's current
  // directory: the held tool goes on.
  void Release(const std::string& holdFile) const;

private:
  RunningTool& Tool;
  const std::filesystem::path TracePath;
  const std::filesystem::path ErrorsPath;
};

// Waits until condition holds while the tool runs; false when the tool ended
// or passed its limit first.
bool AwaitWhileRunning(const RunningTool& tool, const std::function<bool()>& condition);

// The trace's complete lines in the text; a line that is not the board's
// (standard error sharing the file) becomes {"call": "stderr", "text": ...,
// "t": the time of the line before it}.
Trace ParseTrace(const std::string& text);

// The moment a case waits for: the first packet of the update is in the
// trace, so the run is inside its guarded span.
bool UpdateUnderWay(const Trace& trace);

// The board holds the tool at its hold point ("hold_until", "hold_at"): by
// default its first I2C transfer, inside the guarded span of an update,
// before its first packet.
bool Held(const Trace& trace);

} // namespace e2e
