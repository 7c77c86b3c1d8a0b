// RXFLASH_LOG on the simulated board: each case runs once without and once
// with the log, and the two runs give the same output, exit status, key
// wait, flash and trace; the log says why the run went as it did. Natively
// and on the shipped 32-bit build under Wine.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <fstream>
#include <functional>
#include <regex>

#include "tests/e2e/diagnostic_log.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/trace.h"

namespace e2e {
namespace {

struct LogCase {
  const char* name;
  const char* scenario; // a file of sim/scenarios
  size_t sectors;       // the image's whole sectors; 0: the version query
  std::set<std::string> lacking;
  std::set<std::string> anomalies; // made on purpose (anomalies.h)
  // The lines the log must hold, given the image and the run without the log.
  std::function<std::vector<LogExpectation>(const std::vector<uint8_t>& image, const ToolResult& run)> expected;
};

void PrintTo(const LogCase& c, std::ostream* os) {
  *os << c.name;
}

nlohmann::json Scenario(const char* name) {
  std::ifstream file(std::filesystem::path(RXFLASH_EXAMPLE_SCENARIOS) / (std::string(name) + ".json"));
  return nlohmann::json::parse(file, nullptr, true, /*ignore_comments=*/true);
}

std::string Hex(const uint8_t* bytes, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    text += digits;
  }
  return text;
}

std::string Sha256(const std::vector<uint8_t>& bytes) {
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return Hex(digest, length);
}

// The status the board's trace gives the last call of that name.
std::string LastStatus(const ToolResult& run, const std::string& call) {
  const std::vector<nlohmann::json> calls = CallsOf(run.trace, call);
  return calls.empty() ? "no such call" : calls.back().at("status").dump();
}

std::string Version(const std::string& library) {
  return SelectedRunner().LibraryVersion(library);
}

class LoggedRun : public testing::TestWithParam<LogCase> {};

TEST_P(LoggedRun, DoesWhatTheRunWithoutTheLogDoesAndSaysWhy) {
  const LogCase& c = GetParam();
  const std::vector<uint8_t> image = PatternImage(c.sectors * SectorBytes, 0x35);
  ToolRun run{.scenario = Scenario(c.scenario), .standIns = {.lacking = c.lacking}, .expectedAnomalies = c.anomalies};
  if (c.sectors > 0) {
    run.arguments = {"fw.bin"};
    run.files = {{.name = "fw.bin", .bytes = image}};
  }
  const ToolResult without = RunTool(run);
  const LoggedResult with = RunWithLog(run);
  ExpectSameRun(without, with.result);
  ExpectLogLines(with.log, c.expected(image, without));
}

std::string Sum(const std::vector<uint8_t>& image, size_t sector, int plus = 0) {
  return LogByte(static_cast<uint8_t>(SectorSum(image, sector) + plus));
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, LoggedRun,
    testing::Values(
        LogCase{"NvidiaVersion",
                "nvidia",
                0,
                {},
                {},
                [](const auto&, const auto&) -> std::vector<LogExpectation> {
                  return {{"library", {{"name", "nvapi.dll"}, {"version", Version("nvapi.dll")}}},
                          {"board", {{"vendor", "NVIDIA"}}},
                          {"library", {{"name", "KAV.DLL"}, {"version", Version("KAV.DLL")}}},
                          {"chip", {{"vendor", "0x10DE"}, {"count", "1"}}},
                          {"register", {{"offset", "0xE280"}, {"wrote", "0x00000300"}}},
                          {"read", {{"function", "NvAPI_I2CReadEx"}, {"status", "0"}, {"byte", "0x0C"}}},
                          {"version", {{"read", "yes"}, {"byte", "0x0C"}, {"shown", "12"}}},
                          {"waiting", {{"for", "a key"}}},
                          {"exit", {{"status", "0"}}}};
                }},
        // Packet 200 of the second sector is not taken.
        LogCase{"NvidiaWriteFails",
                "nvidia-write-fails",
                2,
                {},
                {},
                [](const auto& image, const auto& run) -> std::vector<LogExpectation> {
                  return {
                      {"image", {{"name", "fw.bin"}, {"size", "8192"}, {"sectors", "2"}, {"sha256", Sha256(image)}}},
                      {"guard", {{"span", "begin"}}},
                      {"sector",
                       {{"number", "1"}, {"expected", Sum(image, 0)}, {"read", Sum(image, 0)}, {"result", "Success"}}},
                      {"write", {{"function", "NvAPI_I2CWriteEx"}, {"status", LastStatus(run, "NvAPI_I2CWriteEx")}}},
                      {"sector",
                       {{"number", "2"}, {"packets", "200"}, {"failed_packet", "201"}, {"result", "not downloaded"}}},
                      {"guard", {{"span", "end"}}},
                      {"exit", {{"status", "1"}}}};
                }},
        // The receiver answers the sum plus 1.
        LogCase{"NvidiaWrongChecksum",
                "nvidia-wrong-checksum",
                1,
                {},
                {},
                [](const auto& image, const auto&) -> std::vector<LogExpectation> {
                  return {
                      {"sector",
                       {{"number", "1"}, {"expected", Sum(image, 0)}, {"read", Sum(image, 0, 1)}, {"result", "FAIL"}}},
                      {"verdict", {{"failed", "1"}, {"result", "FAIL"}, {"printed", "no"}}}};
                }},
        // The first test and 200 more say busy; the sum is never read.
        LogCase{"AmdBusyForever",
                "amd-busy-forever",
                1,
                {},
                {"checksum_unread"},
                [](const auto& image, const auto&) -> std::vector<LogExpectation> {
                  return {{"busy", {{"sector", "1"}, {"polls", "201"}, {"still_busy", "yes"}}},
                          {"sector",
                           {{"number", "1"},
                            {"expected", Sum(image, 0)},
                            {"read", "not made: the receiver stayed busy"},
                            {"result", "FAIL"}}}};
                }},
        // Three busy polls after the sector.
        LogCase{"Amd",
                "amd",
                1,
                {},
                {},
                [](const auto& image, const auto&) -> std::vector<LogExpectation> {
                  return {{"library", {{"name", "atipdlxx.dll"}, {"version", Version("atipdlxx.dll")}}},
                          {"call", {{"function", "ATIDL_GetMVPUStatus"}, {"status", "0"}, {"gpus", "1"}}},
                          {"board", {{"vendor", "AMD"}}},
                          {"register", {{"offset", "0x6410"}, {"wrote", "0x00000010"}}},
                          {"register", {{"offset", "0x6414"}, {"wrote", "0x00000100"}}},
                          {"register", {{"offset", "0x6418"}, {"wrote", "0x00000100"}}},
                          {"busy", {{"sector", "1"}, {"polls", "4"}, {"still_busy", "no"}}},
                          {"sector", {{"number", "1"}, {"read", Sum(image, 0)}, {"result", "Success"}}}};
                }},
        // Only an AMD chip in the machine: the NVIDIA chip asked for is not there.
        LogCase{"NvidiaBesideAmdGraphics",
                "nvidia-beside-amd-graphics",
                1,
                {},
                {},
                [](const auto&, const auto&) -> std::vector<LogExpectation> {
                  return {{"chip", {{"vendor", "0x10DE"}, {"count", "0"}}}, {"exit", {{"status", "3"}}}};
                }},
        LogCase{
            "KavWithoutFindVGAChip",
            "nvidia",
            1,
            {"FindVGAChip"},
            {},
            [](const auto&, const auto&) -> std::vector<LogExpectation> {
              return {{"missing", {{"library", "KAV.DLL"}, {"export", "FindVGAChip"}}}, {"exit", {{"status", "3"}}}};
            }}),
    [](const testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

// The header names the day, the tool, the system as it reports itself, the
// command line and the directory; each library, its file version.
TEST(LogHeader, NamesTheSystemTheCommandAndTheDirectory) {
  const SystemFacts facts = SelectedRunner().System();
  const LoggedResult with = RunWithLog({.arguments = {"fw.bin"},
                                        .directory = "flash here",
                                        .scenario = Scenario("nvidia"),
                                        .files = {{.name = "fw.bin", .bytes = PatternImage(SectorBytes)}}});
  ASSERT_GE(with.log.size(), 3u);
  EXPECT_EQ(with.log[0].event, "start");
  EXPECT_TRUE(std::regex_match(with.log[0].values.at("date"), std::regex("20[0-9]{2}-[0-9]{2}-[0-9]{2}")))
      << with.log[0].text;
  EXPECT_TRUE(std::regex_match(with.log[0].values.at("time"), std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << with.log[0].text;
  EXPECT_EQ(with.log[0].values.at("tool"), "1.0.0.0");
  ExpectLogLines(with.log,
                 {{"system", {{"version", facts.version}, {"wow64", facts.wow64}}}, {"command", {{"arguments", "1"}}}});
  const std::string& line = with.log[2].values.at("line");
  EXPECT_TRUE(line.ends_with("rxflash.exe fw.bin") || line.ends_with("rxflash fw.bin")) << with.log[2].text;
  EXPECT_TRUE(with.log[2].values.at("directory").ends_with("flash here")) << with.log[2].text;
  for (const LogLine& library : with.log) {
    if (library.event == "library") {
      const std::string& name = library.values.at("name");
      EXPECT_TRUE(library.values.at("path").ends_with(name)) << library.text;
      EXPECT_EQ(library.values.at("version"), Version(name)) << library.text;
    }
  }
}

// A log that cannot be opened: one line on standard error, and the run
// otherwise as without a log.
TEST(UnwritableLog, IsSaidOnceAndChangesNothingElse) {
  const ToolRun run{.arguments = {"fw.bin"},
                    .scenario = Scenario("nvidia"),
                    .files = {{.name = "fw.bin", .bytes = PatternImage(SectorBytes)}}};
  const ToolResult without = RunTool(run);
  // A directory, and a file in a directory that is not there.
  for (const std::string name : {".", "absent/rxflash.log"}) {
    SCOPED_TRACE(name);
    ToolResult with = RunWithLog(run, name).result;
    EXPECT_TRUE(std::regex_match(with.errors, std::regex("rxflash: cannot write the log file [^\n]* named by "
                                                         "RXFLASH_LOG \\([^\n]+\\); the run goes on without it\r?\n")))
        << with.errors;
    with.errors = without.errors;
    ExpectSameRun(without, with);
  }
}

} // namespace
} // namespace e2e
