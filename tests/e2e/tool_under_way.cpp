/*
 * Watches a tool while it runs by polling. Each member wait goes through AwaitWhileRunning, which
 * tests a condition until it holds, the tool ends or the run passes its limit. The trace and error
 * waits read their file afresh at each look, so no parsing state carries over. ParseTrace turns
 * the text into entries that each have a "call", which the predicates at the end rely on.
 */
#include "tests/e2e/tool_under_way.h"

#include <algorithm>
#include <fstream>
#include <thread>

#include "tests/e2e/file_contents.h"

namespace e2e {
namespace {

// How often a wait looks again, and how often of those it also looks at the
// processor time the tool used.
constexpr std::chrono::milliseconds LookInterval{5};
constexpr int LooksPerLimitLook = 100;

} // namespace

ToolUnderWay::ToolUnderWay(RunningTool& tool, std::filesystem::path trace, std::filesystem::path errors)
    : Tool(tool), TracePath(std::move(trace)), ErrorsPath(std::move(errors)) {}

bool AwaitWhileRunning(const RunningTool& tool, const std::function<bool()>& condition) {
  // Looks 1 to 99 skip Exceeded; look 100 is the first to ask it, after 99 sleeps of 5 ms, so
  // about half a second in.
  for (int look = 1; look % LooksPerLimitLook != 0 || tool.Exceeded().empty(); ++look) {
    // Ended is asked first: what the tool left when it ended is looked at
    // once more.
    const bool ended = tool.Ended();
    if (condition()) {
      return true;
    }
    if (ended) {
      return false;
    }
    std::this_thread::sleep_for(LookInterval);
  }
  return false;
}

bool ToolUnderWay::Await(const std::function<bool()>& condition) const {
  return AwaitWhileRunning(Tool, condition);
}

bool ToolUnderWay::AwaitTrace(const std::function<bool(const Trace&)>& condition) const {
  return Await([&] { return condition(ParseTrace(ReadFileBytes(TracePath))); });
}

bool ToolUnderWay::AwaitErrors(const std::string& text) const {
  return Await([&] { return ReadFileBytes(ErrorsPath).find(text) != std::string::npos; });
}

void ToolUnderWay::Release(const std::string& holdFile) const {
  std::ofstream{TracePath.parent_path() / holdFile};
}

Trace ParseTrace(const std::string& text) {
  Trace trace;
  double time = 0;
  // Text after the last newline is left out, since the tool may still be writing that line; a
  // later look reads it whole.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (line.empty()) {
      continue;
    }
    // With exceptions off, text that is not JSON gives a discarded value, which is no object and
    // so becomes a "stderr" entry.
    nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    if (entry.is_object() && entry.contains("call")) {
      time = entry.value("t", time);
    } else {
      entry = {{"call", "stderr"}, {"text", line}, {"t", time}};
    }
    trace.push_back(std::move(entry));
  }
  return trace;
}

bool UpdateUnderWay(const Trace& trace) {
  return !I2cTransfers(trace).empty();
}

bool Held(const Trace& trace) {
  return std::any_of(trace.begin(), trace.end(), [](const nlohmann::json& entry) { return entry["call"] == "hold"; });
}

} // namespace e2e
