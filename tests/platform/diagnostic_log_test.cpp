// The diagnostic log's sink on POSIX: how each kind of value is written,
// that every line is in the file as soon as it is logged, and what a log
// that cannot be written does. The sink is process-wide and started once,
// so each case runs in a child process of its own (a death test); the parent
// reads the file the child left.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/diagnostic_log.h"

namespace {

// The child's exit code once it did all it was to do.
constexpr int Done = 30;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The log's lines after the three of its header.
std::vector<std::string> Events(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream stream(log);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines.size() > 3 ? std::vector<std::string>(lines.begin() + 3, lines.end()) : std::vector<std::string>{};
}

// The line without the milliseconds that begin it.
std::string WithoutTime(const std::string& line) {
  return line.substr(line.find(' ') + 1);
}

class DiagnosticLog : public testing::Test {
protected:
  void SetUp() override {
    directory_ =
        std::filesystem::temp_directory_path() / ("rxflash-log-test-" + std::to_string(getpid()) + "-" +
                                                  testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    log_ = directory_ / "rxflash.log";
  }
  void TearDown() override {
    std::filesystem::remove_all(directory_);
  }
  // Starts the log in the child as the tool does, with RXFLASH_LOG naming
  // it (unset for null).
  static void Start(const char* name) {
    if (name == nullptr) {
      unsetenv("RXFLASH_LOG");
    } else {
      setenv("RXFLASH_LOG", name, 1);
    }
    char program[] = "rxflash";
    char* arguments[] = {program, nullptr};
    StartDiagnosticLog(1, arguments);
  }

  std::filesystem::path directory_;
  std::filesystem::path log_;
};

struct ValueCase {
  const char* name;
  LogValue value;
  const char* written;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.name;
}

const char Unterminated[3] = {'a', 'b', 'c'};
const char TextWithNul[5] = {'a', 'b', '\0', 'c', 'd'};
const std::string Long(600, 'x');
const std::string LongWritten = std::string(512, 'x') + "...";

class LoggedValue : public DiagnosticLog, public testing::WithParamInterface<ValueCase> {};

TEST_P(LoggedValue, IsWrittenSo) {
  const ValueCase& c = GetParam();
  EXPECT_EXIT(
      {
        Start(log_.c_str());
        LogEvent("value", {{"is", c.value}});
        std::_Exit(Done);
      },
      testing::ExitedWithCode(Done), "");
  const std::vector<std::string> events = Events(ReadFile(log_));
  ASSERT_EQ(events.size(), 1u) << ReadFile(log_);
  EXPECT_EQ(WithoutTime(events[0]), std::string("value is=") + c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LoggedValue,
    testing::Values(ValueCase{"NegativeStatus", LogValue(-5), "-5"},
                    ValueCase{"LowestStatus", LogValue(int32_t{INT32_MIN}), "-2147483648"},
                    ValueCase{"Count", LogValue(uint32_t{4294967295u}), "4294967295"},
                    ValueCase{"FileSize", LogValue(int64_t{5000000000}), "5000000000"},
                    ValueCase{"Byte", LogValue::Byte(0x0C), "0x0C"},
                    ValueCase{"VendorId", LogValue::Hex(0x10DE, 4), "0x10DE"},
                    ValueCase{"Register", LogValue::Hex(0x300, 8), "0x00000300"},
                    ValueCase{"Word", LogValue("fw.bin"), "fw.bin"}, ValueCase{"Yes", LogValue(true), "yes"},
                    ValueCase{"Spaces", LogValue("not found"), "\"not found\""},
                    ValueCase{"Empty", LogValue(""), "\"\""},
                    ValueCase{"Null", LogValue(static_cast<const char*>(nullptr)), "none"},
                    ValueCase{"Unreadable", LogValue("a\"b\nc\td\xFF"), "a\\x22b\\x0Ac\\x09d\\xFF"},
                    ValueCase{"WindowsPath", LogValue("C:\\flash\\KAV.DLL"), "C:\\flash\\KAV.DLL"},
                    ValueCase{"FieldWithoutNul", LogValue::Field(Unterminated, sizeof Unterminated), "abc"},
                    ValueCase{"FieldUpToNul", LogValue::Field(TextWithNul, sizeof TextWithNul), "ab"},
                    ValueCase{"LongText", LogValue(Long.c_str()), LongWritten.c_str()}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// Each line is in the file once logged: a process that ends without any
// clean-up leaves every line up to that point.
TEST_F(DiagnosticLog, EachLineIsInTheFileAsSoonAsItIsLogged) {
  EXPECT_EXIT(
      {
        Start(log_.c_str());
        LogEvent("sector", {{"number", 1}});
        const bool there = ReadFile(log_).find(" sector number=1\n") != std::string::npos;
        LogEvent("sector", {{"number", 2}});
        std::_Exit(there ? Done : 1);
      },
      testing::ExitedWithCode(Done), "");
  const std::vector<std::string> events = Events(ReadFile(log_));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(WithoutTime(events[1]), "sector number=2");
}

// Runs append: the log of an earlier run stays.
TEST_F(DiagnosticLog, IsAppendedTo) {
  std::ofstream(log_) << "an earlier run\n";
  EXPECT_EXIT(
      {
        Start(log_.c_str());
        std::_Exit(Done);
      },
      testing::ExitedWithCode(Done), "");
  const std::string log = ReadFile(log_);
  EXPECT_EQ(log.rfind("an earlier run\n", 0), 0u) << log;
  EXPECT_NE(log.find(" start date="), std::string::npos) << log;
}

// A console event comes in a signal handler (POSIX) or on the system's
// thread (Windows): its line is written whole, past the stream.
void OnSignal(int) {
  LogConsoleEvent("close (SIGHUP)", "stop after the sector under way");
}

TEST_F(DiagnosticLog, WritesAConsoleEventFromASignalHandler) {
  EXPECT_EXIT(
      {
        Start(log_.c_str());
        std::signal(SIGUSR1, OnSignal);
        std::raise(SIGUSR1);
        LogEvent("stopped", {{"after_sector", 1}});
        std::_Exit(Done);
      },
      testing::ExitedWithCode(Done), "");
  const std::vector<std::string> events = Events(ReadFile(log_));
  ASSERT_EQ(events.size(), 2u) << ReadFile(log_);
  EXPECT_EQ(WithoutTime(events[0]), "console event=\"close (SIGHUP)\" action=\"stop after the sector under way\"");
  EXPECT_EQ(WithoutTime(events[1]), "stopped after_sector=1");
}

// Without RXFLASH_LOG, or with it empty, nothing is written anywhere.
TEST_F(DiagnosticLog, WithoutAFileNameDoesNothing) {
  for (const bool empty : {false, true}) {
    EXPECT_EXIT(
        {
          std::filesystem::current_path(directory_);
          Start(empty ? "" : nullptr);
          LogEvent("sector", {{"number", 1}});
          LogConsoleEvent("Ctrl+C", "held");
          std::_Exit(DiagnosticLogOn() ? 1 : Done);
        },
        testing::ExitedWithCode(Done), "^$");
    EXPECT_TRUE(std::filesystem::is_empty(directory_));
  }
}

struct UnwritableCase {
  const char* name;
  const char* file;   // in the test's directory
  const char* reason; // the system's words
};

void PrintTo(const UnwritableCase& c, std::ostream* os) {
  *os << c.name;
}

class UnwritableLog : public DiagnosticLog, public testing::WithParamInterface<UnwritableCase> {};

// One line on standard error, whenever the log fails, and from then on the
// run as without a log.
TEST_P(UnwritableLog, IsSaidOnceThenLeftAlone) {
  const UnwritableCase& c = GetParam();
  const std::string name = c.file[0] == '/' ? std::string(c.file) : (directory_ / c.file).string();
  EXPECT_EXIT(
      {
        Start(name.c_str());
        LogEvent("sector", {{"number", 1}});
        LogEvent("sector", {{"number", 2}});
        std::_Exit(DiagnosticLogOn() ? 1 : Done);
      },
      testing::ExitedWithCode(Done),
      std::string("^rxflash: cannot write the log file [^\n]* named by RXFLASH_LOG \\(") + c.reason +
          "\\); the run goes on without it\n$");
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnwritableLog,
    testing::Values(UnwritableCase{"Directory", ".", "Is a directory"},
                    UnwritableCase{"NoSuchDirectory", "absent/rxflash.log", "No such file or directory"},
                    UnwritableCase{"FullDisk", "/dev/full", "No space left on device"},
                    // Its name is said on the one line all the same.
                    UnwritableCase{"OddName", "absent/a\"b\nc\x01.log", "No such file or directory"}),
    [](const testing::TestParamInfo<UnwritableCase>& info) { return std::string(info.param.name); });

} // namespace
