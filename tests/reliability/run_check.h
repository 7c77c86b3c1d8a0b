// One run of the real rxflash in the fault sweep or among the hostile inputs,
// what it must show, and the check of everything the tool must never do:
// crash, leave a sanitizer report, cause an anomaly its case does not expect
// (tests/e2e/anomalies.h), wait for a key where the command does not wait,
// or report " Success" for a sector the receiver's flash does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/tool_run.h"

namespace reliability {

struct Expected {
  std::string output;                   // standard output, byte for byte
  int exitStatus = 0;                   // as tests/e2e/exit_statuses.h names them
  bool inputRead = false;               // where the command waits for a key (and input is there)
  std::optional<size_t> packetWrites;   // ten-byte writes that reached the driver
  std::optional<size_t> displayQueries; // calls of EnumDisplayDevicesA
};

struct RunCase {
  std::string label;
  e2e::ToolRun run;
  std::vector<uint8_t> image; // the image file's bytes, if the run has one
  Expected expected;
};

// What differs from the expectation; empty when the run ended as expected.
std::vector<std::string> Check(const RunCase& runCase, const e2e::ToolResult& result);

// The sector numbers (from 1) whose progress line ends in " Success".
std::vector<size_t> SectorsReportedWritten(const std::string& output);

} // namespace reliability
