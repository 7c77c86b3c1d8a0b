// The tool's diagnostic log (RXFLASH_LOG) as the end-to-end tests read it,
// and a case run once more with the log on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/tool_run.h"

namespace e2e {

// The log's name in the tool's current directory.
inline constexpr char LogFile[] = "rxflash.log";

// "<milliseconds> <event> key=value ...", the values without their quotes.
struct LogLine {
  std::string event;
  std::map<std::string, std::string> values;
  std::string text; // as written
};

// The lines of a log; a line that does not keep to that form, or holds a
// byte that is not printable ASCII, fails the test.
std::vector<LogLine> ParseLog(const std::string& text);

// An event and some of its values.
struct LogExpectation {
  std::string event;
  std::map<std::string, std::string> values;
};

// Each expectation is met by a line, in this order.
void ExpectLogLines(const std::vector<LogLine>& log, const std::vector<LogExpectation>& expected);

struct LoggedResult {
  ToolResult result;
  std::vector<LogLine> log;
};

// The run with RXFLASH_LOG set to name (relative names are taken in the
// tool's current directory), and the log it wrote there.
LoggedResult RunWithLog(ToolRun run, const std::string& name = LogFile);

// The same case without and with the log did the same: standard output and
// error, exit status, key wait, flash and trace, but for the trace's times,
// the lines of the log's own query of NVAPI's interface version and the
// thread ids of Wine's debug lines.
void ExpectSameRun(const ToolResult& without, const ToolResult& with);

// 0xNN, as the log writes a byte.
std::string LogByte(uint8_t value);

} // namespace e2e
