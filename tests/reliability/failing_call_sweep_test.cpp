// One failing driver call at a time, at every position a clean run makes
// one: each answer point of each call (sim/answers.h) of a clean update and
// a clean version query, on both boards, turned into the driver's failure.
// What the tool prints then depends on the call; what must hold whatever it
// is, is checked by the drivers' answers fuzz target's invariants
// (fuzz/run_invariants.h): the tool's own messages in its order, no
// " Success" without the sector's sum read back, registers of the board's
// own chip only, nothing sent after a failed packet write, the exit status
// the messages call for. And the run
// ends, with no sanitizer report. A few answers whose effect shows only in
// the trace are checked here too.
#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include "fuzz/run_invariants.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/trace.h"
#include "tests/reliability/board_runs.h"

namespace reliability {
namespace {

constexpr size_t SectorPackets = 410;

// The failure a driver gives at that answer point; none for an answer that
// cannot fail (a register read answers all ones, as a bus that no chip
// drives).
std::optional<nlohmann::json> Failure(const std::string& call) {
  static const std::map<std::string, nlohmann::json> failures = {
      {"EnumDisplayDevicesA", {{"result", 0}}},
      {"nvapi_QueryInterface", {{"found", 0}}},
      {"nvapi_initialize", {{"status", -1}}},
      {"NvAPI_EnumPhysicalGPUs", {{"status", -1}}},
      {"NvAPI_I2CReadEx", {{"status", -1}}},
      {"NvAPI_I2CWriteEx", {{"status", -1}}},
      {"ATIDL_GetMVPUStatus", {{"status", 1}}},
      {"ATIDL_GetODParameters", {{"status", 1}}},
      {"ATIDL_EnumPhysicalAdapters", {{"status", 1}}},
      {"ATIDL_WriteAndReadI2CEx", {{"status", 1}}},
      {"FindVGAChip", {{"result", -1}}},
      {"GetVGAMMIOAddress", {{"result", 0}}},
      {"GetDWORDVGAMMIOData", {{"value", 0xFFFFFFFF}}},
      {"WriteDWORDVGAMMIOData", {{"result", 0}}},
  };
  auto it = failures.find(call);
  return it == failures.end() ? std::nullopt : std::optional<nlohmann::json>(it->second);
}

// The board the tool found, read from the trace: NVIDIA when the first
// initialise succeeded and the enumeration after it counted a GPU, AMD
// when detection went on to the AMD driver's queries, none otherwise.
int32_t DetectedVendor(const e2e::Trace& trace) {
  const auto initialize = e2e::CallsOf(trace, "nvapi_initialize");
  const auto enumerate = e2e::CallsOf(trace, "NvAPI_EnumPhysicalGPUs");
  if (!initialize.empty() && initialize[0].at("status") == 0 && !enumerate.empty() && enumerate[0].at("status") == 0 &&
      enumerate[0].at("count") != 0) {
    return 1;
  }
  return e2e::CallsOf(trace, "ATIDL_GetMVPUStatus").empty() ? 0 : 2;
}

bool IsPacketWrite(const nlohmann::json& line) {
  const std::string call = line.value("call", "");
  return call == "NvAPI_I2CWriteEx" || (call == "ATIDL_WriteAndReadI2CEx" && line.value("Direction", 0) == 2);
}

struct Sweep {
  std::string label;
  e2e::ToolRun run;
  std::vector<uint8_t> image;
};

// Every call of the clean run that gives an answer, failing in turn; of the
// packet writes, the first and the last of each sector.
std::vector<Sweep> FailingCalls(const std::string& label, const e2e::ToolRun& clean,
                                const std::vector<uint8_t>& image) {
  const e2e::ToolResult result = e2e::Execute(clean);
  EXPECT_TRUE(result.finished) << label;
  std::map<std::string, uint32_t> ordinals;
  size_t packets = 0;
  std::vector<Sweep> sweeps;
  for (const nlohmann::json& line : result.trace) {
    const std::string call = line.value("call", "");
    const std::optional<nlohmann::json> failure = Failure(call);
    if (!failure) {
      continue;
    }
    const uint32_t nth = ordinals[call]++;
    if (IsPacketWrite(line)) {
      const size_t packet = packets++ % SectorPackets;
      if (packet != 0 && packet != SectorPackets - 1) {
        continue;
      }
    }
    nlohmann::json answer = *failure;
    answer["call"] = call;
    answer["nth"] = nth;
    Sweep sweep{label + ", " + call + " #" + std::to_string(nth) + " fails", clean, image};
    sweep.run.scenario["answers"] = nlohmann::json::array({answer});
    sweeps.push_back(std::move(sweep));
  }
  return sweeps;
}

std::vector<std::string> Problems(const Sweep& sweep, const e2e::ToolResult& result) {
  if (!result.finished) {
    return {e2e::Unfinished(result)};
  }
  std::vector<std::string> problems;
  if (!result.errors.empty()) {
    problems.push_back("standard error: " + result.errors.substr(0, 2000));
  }
  const fuzz::RunRecord record{.update = !sweep.run.arguments.empty(),
                               .image = sweep.image,
                               .boardVendor = DetectedVendor(result.trace),
                               .exitStatus = result.exitStatus,
                               .output = result.output,
                               .trace = &result.trace};
  for (const std::string& problem : fuzz::CheckRun(record)) {
    problems.push_back(problem);
  }
  for (size_t sector : SectorsReportedWritten(result.output)) {
    const auto start = static_cast<std::ptrdiff_t>((sector - 1) * e2e::SectorBytes);
    if (!std::equal(sweep.image.begin() + start, sweep.image.begin() + start + e2e::SectorBytes,
                    result.flash.begin() + start)) {
      problems.push_back("sector " + std::to_string(sector) + " reported Success, the flash does not hold it");
    }
  }
  return problems;
}

TEST(FaultSweep, EachDriverCallFailingInTurn) {
  const std::vector<uint8_t> image = TwoSectorImage();
  std::vector<Sweep> sweeps;
  for (Board board : {Board::Nvidia, Board::Amd}) {
    const std::string name = board == Board::Nvidia ? "NVIDIA" : "AMD";
    for (Sweep& sweep : FailingCalls(name + " update", UpdateRun(board, image), image)) {
      sweeps.push_back(std::move(sweep));
    }
    for (Sweep& sweep : FailingCalls(name + " version query", VersionRun(board), {})) {
      sweeps.push_back(std::move(sweep));
    }
  }
  size_t asExpected = 0;
  for (const Sweep& sweep : sweeps) {
    const std::vector<std::string> problems = Problems(sweep, e2e::Execute(sweep.run));
    asExpected += problems.empty() ? 1 : 0;
    for (const std::string& problem : problems) {
      ADD_FAILURE() << sweep.label << ": " << problem;
    }
  }
  std::cout << "reliability: each driver call failing in turn: " << sweeps.size() << " runs, " << asExpected
            << " as expected" << std::endl;
}

// The link field is set by reading the register and writing back what was
// read with the field changed: a value that changed since the board held it
// is what the tool writes back.
TEST(FaultSweep, LinkRegisterWrittenFromWhatWasRead) {
  const std::vector<uint8_t> image = e2e::PatternImage(e2e::SectorBytes);
  const e2e::ToolResult result =
      e2e::RunTool(UpdateRun(Board::Nvidia, image,
                             {{"kav", {{"registers", {{"0xE280", 0x1200}}}}},
                              {"answers", {{{"call", "GetDWORDVGAMMIOData"}, {"nth", 0}, {"value", 0xABCD00FF}}}}}));
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.output, SuccessfulUpdate(Board::Nvidia, 1));
  const std::vector<e2e::RegisterAccess> accesses = e2e::RegisterAccesses(result.trace);
  ASSERT_EQ(accesses.size(), 4u);
  EXPECT_EQ(accesses[0].value, 0xABCD00FFu);
  EXPECT_EQ(accesses[1].value, 0xABCD03FFu); // link open
  EXPECT_EQ(accesses[2].value, 0xABCD03FFu); // read back as written
  EXPECT_EQ(accesses[3].value, 0xABCD02FFu); // link closed
}

// Display results other than 0 and 1 count as "a device is there": the scan
// goes on and the primary device's position reaches the AMD driver.
TEST(FaultSweep, DisplayResultsOtherThanOneGoOnScanning) {
  const std::vector<uint8_t> image = e2e::PatternImage(e2e::SectorBytes);
  const e2e::ToolResult result =
      e2e::RunTool(UpdateRun(Board::Amd, image,
                             {{"display_devices", {0, 5, 0}},
                              {"answers",
                               {{{"call", "EnumDisplayDevicesA"}, {"nth", 0}, {"result", 7}},
                                {{"call", "EnumDisplayDevicesA"}, {"nth", 1}, {"result", -1}},
                                {{"call", "EnumDisplayDevicesA"}, {"nth", 2}, {"result", 2}}}}}));
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.output, SuccessfulUpdate(Board::Amd, 1));
  EXPECT_EQ(e2e::CallsOf(result.trace, "EnumDisplayDevicesA").size(), 4u);
  for (const nlohmann::json& line : e2e::CallsOf(result.trace, "ATIDL_GetMVPUStatus")) {
    EXPECT_EQ(line.at("adapter"), 1);
  }
}

} // namespace
} // namespace reliability
