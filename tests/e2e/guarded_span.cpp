/*
 * Judges a finished run by its trace, in which calls and lines of standard error share one order,
 * so that comparing positions tells what came first. LogExecutionState has to prepare the run
 * before it starts; the span checks then look for the logged lines, and pass without checking
 * where the runner has no such log. The two checks of a whole update build on these, adding
 * output, status and flash contents.
 */
#include "tests/e2e/guarded_span.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/exit_statuses.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/tool_runner.h"
#include "tests/e2e/update_checks.h"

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

// The NVIDIA names match by prefix, so NvAPI_I2CReadEx counts as well; the AMD name has to match
// in full.
bool IsI2cTransfer(const std::string& call) {
  return call == "ATIDL_WriteAndReadI2CEx" || call.rfind("NvAPI_I2C", 0) == 0;
}

// The run ended by itself, with the status given, after printing output;
// whether it read standard input tells whether it came to its key wait.
void ExpectEndedByItself(const ToolResult& result, const std::string& output, int status, bool keyWait) {
  // A failed ASSERT leaves only this helper: the callers still go on to their own checks.
  ASSERT_TRUE(result.finished) << Unfinished(result);
  EXPECT_EQ(result.output, output);
  EXPECT_EQ(result.exitStatus, status);
  EXPECT_EQ(result.inputRead, keyWait);
}

} // namespace

void LogExecutionState(ToolRun& run) {
  const auto variables = SelectedRunner().ExecutionStateLog();
  run.errorsInTrace = !variables.empty();
  run.environment.insert(run.environment.end(), variables.begin(), variables.end());
}

TransferBounds Transfers(const Trace& trace) {
  // Without a transfer these values stay, so first lies past every position in the trace.
  TransferBounds bounds{trace.size(), 0};
  for (size_t i = 0; i < trace.size(); ++i) {
    const std::string call = trace[i].at("call");
    bounds.first = IsI2cTransfer(call) ? std::min(bounds.first, i) : bounds.first;
    // A register write moves only last, since the link is opened before the first packet. With a
    // register write at 0, transfers at 2 and 3 and a register write at 4, first is 2 and last is
    // 4.
    bounds.last = IsI2cTransfer(call) || call == "WriteDWORDVGAMMIOData" ? i : bounds.last;
  }
  return bounds;
}

void ExpectSpanAroundTransfers(const ToolResult& result) {
  if (SelectedRunner().ExecutionStateLog().empty()) {
    return;
  }
  const Trace& trace = result.trace;
  const std::vector<size_t> set = ErrorLinesWith(trace, ExecutionStateSet);
  const std::vector<size_t> cleared = ErrorLinesWith(trace, ExecutionStateCleared);
  // Exactly one of each, which also keeps front() below off an empty vector.
  ASSERT_EQ(set.size(), 1u) << result.errors;
  ASSERT_EQ(cleared.size(), 1u) << result.errors;
  const TransferBounds transfers = Transfers(trace);
  EXPECT_LT(set.front(), transfers.first) << "the execution state set after the first packet";
  EXPECT_GT(cleared.front(), transfers.last)
      << "the execution state cleared before the last transfer or register write";
}

void ExpectNoSpan(const ToolResult& result) {
  if (SelectedRunner().ExecutionStateLog().empty()) {
    return;
  }
  EXPECT_TRUE(ErrorLinesWith(result.trace, "NtSetThreadExecutionState").empty()) << result.errors;
}

void ExpectLeftClosed(const ToolResult& result, bool nvidia) {
  if (nvidia) {
    EXPECT_EQ(Field8To11(LastWrite(result.trace, LinkRegister).value_or(0)), LinkClosed);
  }
  // Comparing the whole list also demands exactly one unload.
  EXPECT_EQ(UnloadsOf(result.trace, "KAV.DLL"), std::vector<bool>{false}); // not at exit
  ExpectSpanAroundTransfers(result);
}

void ExpectCompleteUpdate(const ToolResult& result, bool nvidia, const std::vector<uint8_t>& image,
                          const std::string& output) {
  ExpectEndedByItself(result, output, StatusDone, true);
  ExpectImageFlashed(result, image);
  ExpectLeftClosed(result, nvidia);
}

void ExpectStopAfterFirstSector(const ToolResult& result, bool nvidia, const std::vector<uint8_t>& image,
                                const std::string& output) {
  ExpectEndedByItself(result, output, StatusIncomplete, false);
  const std::vector<I2cTransfer> transfers = I2cTransfers(result.trace);
  // The first sector's packets and the one read of its checksum; a packet of the second sector
  // would raise the count.
  ASSERT_EQ(transfers.size(), PacketsPerSector + 1);
  EXPECT_FALSE(transfers.back().write);
  EXPECT_EQ(transfers.back().data, std::vector<uint8_t>{SectorSum(image, 0)});
  // Stops here on a shorter flash, which std::equal would read past its end.
  ASSERT_GE(result.flash.size(), SectorBytes);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + SectorBytes, result.flash.begin()));
  ExpectLeftClosed(result, nvidia);
}

} // namespace e2e
