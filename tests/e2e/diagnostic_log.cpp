/*
 * Turns the tool's log into events with values and checks them against what a case expects.
 * RunWithLog switches the log on through the environment, runs the tool and parses what it wrote;
 * ExpectLogLines then looks for the expected lines in order. ExpectSameRun sets such a run beside
 * one without the log, after taking out what differs between any two runs or comes from the log
 * itself. Mismatches are reported as non-fatal test failures, so a case goes on after them.
 */
#include "tests/e2e/diagnostic_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "tests/e2e/file_contents.h"

namespace e2e {
namespace {

// NVAPI's interface version string, which the tool asks for only when it
// writes a log.
constexpr char InterfaceVersionId[] = "0x01053FA5";

// A quoted value may hold blanks but no quote; a bare one has neither and isn't empty. ParseLog
// relies on this: once a line matches, each key has its "=" and each opening quote its closing
// one.
const std::regex& LineForm() {
  static const std::regex form(R"(^[0-9]+ [a-z_]+( [a-z_0-9]+=("[ -!#-~]*"|[!#-~]+))*$)");
  return form;
}

// Standard error without the thread ids that begin Wine's debug lines
// ("017c:warn:ntdll:..."), which differ from run to run.
std::string WithoutThreadIds(const std::string& text) {
  static const std::regex ThreadId("^[0-9a-f]{4}:", std::regex::multiline);
  return std::regex_replace(text, ThreadId, "");
}

// The trace without its times, the log's own query and Wine's thread ids.
Trace Comparable(const Trace& trace) {
  Trace lines;
  // Each line is copied, so the edits below leave the caller's trace as it was.
  for (nlohmann::json line : trace) {
    if (line.value("id", "") == InterfaceVersionId) {
      continue;
    }
    line.erase("t");
    if (line.value("call", "") == "stderr") {
      line["text"] = WithoutThreadIds(line.value("text", ""));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

} // namespace

std::vector<LogLine> ParseLog(const std::string& text) {
  std::vector<LogLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the log's last line has no end: " << text.substr(start);
      break;
    }
    LogLine line;
    // A Windows build writes its text file's line ends as "\r\n".
    line.text = text.substr(start, end - start - (end > start && text[end - 1] == '\r' ? 1 : 0));
    // Moved on before the form check, so that a malformed line is reported and skipped and the
    // next one is still read.
    start = end + 1;
    if (!std::regex_match(line.text, LineForm())) {
      ADD_FAILURE() << "not a log line: " << line.text;
      continue;
    }
    size_t at = line.text.find(' ') + 1;
    size_t word = line.text.find(' ', at);
    // In "12 exit status=0", at is 3 and word is 7, which gives "exit". Without values word is
    // npos, and substr stops at the line's end.
    line.event = line.text.substr(at, word - at);
    while (word != std::string::npos) {
      const size_t key = word + 1;
      const size_t equals = line.text.find('=', key);
      size_t value = equals + 1;
      if (line.text[value] == '"') {
        // One past the closing quote: the blank before the next key, or the line's size, which is
        // turned into npos below to end the loop.
        word = line.text.find('"', value + 1) + 1;
        ++value;
        line.values[line.text.substr(key, equals - key)] = line.text.substr(value, word - 1 - value);
      } else {
        word = line.text.find(' ', value);
        line.values[line.text.substr(key, equals - key)] =
            line.text.substr(value, word == std::string::npos ? std::string::npos : word - value);
      }
      word = word < line.text.size() ? word : std::string::npos;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void ExpectLogLines(const std::vector<LogLine>& log, const std::vector<LogExpectation>& expected) {
  size_t at = 0;
  for (const LogExpectation& expectation : expected) {
    const auto meets = [&](const LogLine& line) {
      if (line.event != expectation.event) {
        return false;
      }
      for (const auto& [key, value] : expectation.values) {
        const auto found = line.values.find(key);
        if (found == line.values.end() || found->second != value) {
          return false;
        }
      }
      return true;
    };
    // Lines that don't fit are passed over for good, so an expected line that stands earlier in
    // the log than the one before it counts as missing.
    while (at < log.size() && !meets(log[at])) {
      ++at;
    }
    if (at == log.size()) {
      std::string wanted = expectation.event;
      for (const auto& [key, value] : expectation.values) {
        wanted += " " + key + "=" + value;
      }
      std::string text;
      for (const LogLine& line : log) {
        text += line.text + "\n";
      }
      ADD_FAILURE() << "no line \"" << wanted << "\" (in this order) in the log:\n" << text;
      return;
    }
    // Steps past the line just met, so two equal expectations need two lines.
    ++at;
  }
}

LoggedResult RunWithLog(ToolRun run, const std::string& name) {
  run.environment.emplace_back("RXFLASH_LOG", name);
  LoggedResult logged{RunTool(run), {}};
  const std::filesystem::path path = logged.result.directory->Path() / run.directory / LogFile;
  // Under another name the log stays empty, as only LogFile is read back.
  if (name == LogFile) {
    logged.log = ParseLog(ReadFileBytes(path));
  }
  return logged;
}

void ExpectSameRun(const ToolResult& without, const ToolResult& with) {
  EXPECT_EQ(with.output, without.output);
  EXPECT_EQ(WithoutThreadIds(with.errors), WithoutThreadIds(without.errors));
  EXPECT_EQ(with.exitStatus, without.exitStatus);
  EXPECT_EQ(with.finished, without.finished);
  EXPECT_EQ(with.inputRead, without.inputRead);
  EXPECT_EQ(with.flash, without.flash);
  const Trace traceWithout = Comparable(without.trace);
  const Trace traceWith = Comparable(with.trace);
  EXPECT_EQ(traceWith.size(), traceWithout.size());
  // Only the common length is walked, since a size difference doesn't stop the test; the first
  // differing line is enough, as later ones may merely be shifted.
  for (size_t i = 0; i < traceWith.size() && i < traceWithout.size(); ++i) {
    if (traceWith[i] != traceWithout[i]) {
      ADD_FAILURE() << "the traces part at line " << i << ": with the log " << traceWith[i].dump() << ", without "
                    << traceWithout[i].dump();
      break;
    }
  }
}

std::string LogByte(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

} // namespace e2e
