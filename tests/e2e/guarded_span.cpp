#include "tests/e2e/guarded_span.h"

#include <gtest/gtest.h>

#include "tests/e2e/tool_runner.h"
#include "tests/e2e/trace.h"

namespace e2e {
namespace {

// Positions in the trace of the lines of standard error that hold text.
std::vector<size_t> ErrorLinesWith(const Trace& trace, const std::string& text) {
  std::vector<size_t> positions;
  for (size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].at("call") == "stderr" && trace[i].at("text").get<std::string>().find(text) != std::string::npos) {
      positions.push_back(i);
    }
  }
  return positions;
}

bool IsI2cTransfer(const std::string& call) {
  return call == "ATIDL_WriteAndReadI2CEx" || call.rfind("NvAPI_I2C", 0) == 0;
}

} // namespace

void LogExecutionState(ToolRun& run) {
  const auto variables = SelectedRunner().ExecutionStateLog();
  run.errorsInTrace = !variables.empty();
  run.environment.insert(run.environment.end(), variables.begin(), variables.end());
}

void ExpectSpanAroundTransfers(const ToolResult& result) {
  if (SelectedRunner().ExecutionStateLog().empty()) {
    return;
  }
  const Trace& trace = result.trace;
  const std::vector<size_t> set = ErrorLinesWith(trace, ExecutionStateSet);
  const std::vector<size_t> cleared = ErrorLinesWith(trace, ExecutionStateCleared);
  ASSERT_EQ(set.size(), 1u) << result.errors;
  ASSERT_EQ(cleared.size(), 1u) << result.errors;
  size_t first = trace.size();
  size_t last = 0;
  for (size_t i = 0; i < trace.size(); ++i) {
    const std::string call = trace[i].at("call");
    first = IsI2cTransfer(call) ? std::min(first, i) : first;
    last = IsI2cTransfer(call) || call == "WriteDWORDVGAMMIOData" ? i : last;
  }
  EXPECT_LT(set.front(), first) << "the execution state set after the first packet";
  EXPECT_GT(cleared.front(), last) << "the execution state cleared before the last transfer or register write";
}

void ExpectNoSpan(const ToolResult& result) {
  if (SelectedRunner().ExecutionStateLog().empty()) {
    return;
  }
  EXPECT_TRUE(ErrorLinesWith(result.trace, "NtSetThreadExecutionState").empty()) << result.errors;
}

} // namespace e2e
