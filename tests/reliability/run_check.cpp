/*
 * Turns one run of the tool into a list of readable problems, empty when the run matched its
 * expectation. Check compares exit state, streams, key waits, traced calls and anomalies one after
 * another without stopping at the first difference, so a single run can yield several entries. The
 * flash is judged by the tool's own claims: SectorsReportedWritten parses the progress lines, and
 * CheckFlash compares those sectors with the image. Nothing is kept between runs; results travel
 * in the returned vector.
 */
#include "tests/reliability/run_check.h"

#include <algorithm>
#include <sstream>

#include "tests/e2e/firmware_images.h"
#include "tests/e2e/trace.h"

namespace reliability {
namespace {

constexpr char ProgressStart[] = "\tFirmware sector ";
constexpr char Updating[] = " updating";
constexpr char SuccessEnd[] = " Success\n";
constexpr char FailEnd[] = " FAIL\n";
constexpr size_t PacketBytes = 10;

template <typename T> std::string Mismatch(const char* what, const T& expected, const T& actual) {
  std::ostringstream text;
  text << what << ": expected " << expected << ", got " << actual;
  return text.str();
}

// Spells newlines and tabs as escapes so that two outputs differing in whitespace can be told
// apart in a message. Quotes and backslashes stay as they are, so the text is for reading, not for
// parsing back.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// Length alone marks a packet: a write of any other size, or a read of ten bytes, is not counted.
size_t PacketWrites(const e2e::Trace& trace) {
  const std::vector<e2e::I2cTransfer> transfers = e2e::I2cTransfers(trace);
  return static_cast<size_t>(std::count_if(transfers.begin(), transfers.end(), [](const e2e::I2cTransfer& t) {
    return t.write && t.data.size() == PacketBytes;
  }));
}

void CheckFlash(const RunCase& runCase, const e2e::ToolResult& result, std::vector<std::string>& problems) {
  for (size_t sector : SectorsReportedWritten(result.output)) {
    // Sector numbers start at 1, so sector 1 begins at offset 0 and sector 3 at 2 * SectorBytes.
    const size_t start = (sector - 1) * e2e::SectorBytes;
    const size_t end = start + e2e::SectorBytes;
    // The bounds come first because std::equal checks none itself; a sector reaching past the
    // image or the flash counts as not held.
    if (end > runCase.image.size() || end > result.flash.size() ||
        !std::equal(runCase.image.begin() + static_cast<std::ptrdiff_t>(start),
                    runCase.image.begin() + static_cast<std::ptrdiff_t>(end),
                    result.flash.begin() + static_cast<std::ptrdiff_t>(start))) {
      problems.push_back("sector " + std::to_string(sector) + " reported Success but the flash does not hold it");
    }
  }
}

} // namespace

std::vector<size_t> SectorsReportedWritten(const std::string& output) {
  std::vector<size_t> sectors;
  for (size_t at = output.find(ProgressStart); at != std::string::npos; at = output.find(ProgressStart, at + 1)) {
    const size_t numberStart = at + sizeof ProgressStart - 1;
    const size_t numberEnd = output.find_first_not_of("0123456789", numberStart);
    if (numberEnd == numberStart || output.compare(numberEnd, sizeof Updating - 1, Updating) != 0) {
      continue; // the transfer-fail line, not a progress line
    }
    const size_t success = output.find(SuccessEnd, numberEnd);
    const size_t fail = output.find(FailEnd, numberEnd);
    const size_t next = output.find(std::string(ProgressStart), numberEnd);
    // The first " Success" after this number may belong to a later sector, so it must come before
    // the next progress line and before any " FAIL". A missing " FAIL" or next line gives npos,
    // the largest size_t, which passes both comparisons.
    if (success != std::string::npos && success < fail && success < next) {
      sectors.push_back(std::stoul(output.substr(numberStart, numberEnd - numberStart)));
    }
  }
  return sectors;
}

std::vector<std::string> Check(const RunCase& runCase, const e2e::ToolResult& result) {
  const Expected& expected = runCase.expected;
  std::vector<std::string> problems;
  // An unfinished run is reported as such, and its exit status is not compared.
  if (!result.finished) {
    problems.push_back(e2e::Unfinished(result));
  } else if (result.exitStatus != expected.exitStatus) {
    problems.push_back(Mismatch("exit status", expected.exitStatus, result.exitStatus));
  }
  if (!result.errors.empty()) {
    problems.push_back("standard error (sanitizer report?): " + result.errors.substr(0, 2000));
  }
  if (result.output != expected.output) {
    problems.push_back(Mismatch("output", Quoted(expected.output), Quoted(result.output)));
  }
  if (result.inputRead != expected.inputRead) {
    problems.push_back(expected.inputRead ? "did not read standard input: no key wait"
                                          : "read standard input: a key wait where the command waits for none");
  }
  // An unset optional means that the case makes no claim about this count.
  if (expected.packetWrites && PacketWrites(result.trace) != *expected.packetWrites) {
    problems.push_back(Mismatch("packet writes", *expected.packetWrites, PacketWrites(result.trace)));
  }
  if (expected.displayQueries) {
    const size_t queries = e2e::CallsOf(result.trace, "EnumDisplayDevicesA").size();
    if (queries != *expected.displayQueries) {
      problems.push_back(Mismatch("display device queries", *expected.displayQueries, queries));
    }
  }
  for (const std::string& problem : e2e::AnomalyProblems(result.anomalies, runCase.run.expectedAnomalies)) {
    problems.push_back(problem);
  }
  CheckFlash(runCase, result, problems);
  return problems;
}

} // namespace reliability
