// A machine may hold graphics chips of both vendors: an NVIDIA board beside
// an AMD processor's integrated graphics, an AMD board beside an NVIDIA chip
// without its driver. Each board asks the register library for its own
// vendor's chip only and never maps, reads or writes another; without its
// own chip a command stops at "Can not find ..." before any register access
// and any key wait.
#include <gtest/gtest.h>

#include "tests/e2e/console_text.h"
#include "tests/e2e/exit_statuses.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/trace.h"

namespace e2e {
namespace {

constexpr uint32_t NvidiaChip = 0x10DE;
constexpr uint32_t AmdChip = 0x1002;

struct ChipCase {
  const char* name;
  const char* vendor;
  nlohmann::json chips; // FindVGAChip's count per vendor ID
  bool update;          // the update of a one-sector image, or the version query
  uint32_t ownChip;     // the one vendor ID asked for; 0: none may be asked for
  std::string output;
  bool inputRead;          // a key wait came
  size_t registerAccesses; // all of them on the board's own chip
  int exitStatus;
};

void PrintTo(const ChipCase& c, std::ostream* os) {
  *os << c.name;
}

class BoardChip : public testing::TestWithParam<ChipCase> {};

TEST_P(BoardChip, OnlyTheBoardsOwnChipIsAskedForAndTouched) {
  const ChipCase& c = GetParam();
  ToolRun run{.scenario = {{"vendor", c.vendor}, {"kav", {{"chips", c.chips}}}}, .input = "xy"};
  if (c.update) {
    run.arguments = {"fw.bin"};
    run.files = {{.name = "fw.bin", .bytes = PatternImage(SectorBytes, 0x42)}};
  }
  const ToolResult result = RunTool(run);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(result.inputRead, c.inputRead);
  EXPECT_EQ(result.errors, "");

  std::vector<uint32_t> asked;
  for (const nlohmann::json& call : CallsOf(result.trace, "FindVGAChip")) {
    asked.push_back(call.at("vendorId"));
  }
  EXPECT_EQ(asked, c.ownChip == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{c.ownChip});
  const std::vector<nlohmann::json> mappings = CallsOf(result.trace, "GetVGAMMIOAddress");
  EXPECT_EQ(mappings.size(), c.registerAccesses > 0 ? 1u : 0u);
  for (const nlohmann::json& mapping : mappings) {
    EXPECT_EQ(mapping.value("chip", 0u), c.ownChip) << mapping.dump();
  }
  const std::vector<RegisterAccess> accesses = RegisterAccesses(result.trace);
  EXPECT_EQ(accesses.size(), c.registerAccesses);
  for (const RegisterAccess& access : accesses) {
    EXPECT_EQ(access.chip, c.ownChip) << "register " << access.offset;
  }
}

const nlohmann::json AmdChipOnly = {{"0x10DE", 0}, {"0x1002", 1}};
const nlohmann::json NvidiaChipOnly = {{"0x10DE", 1}, {"0x1002", 0}};
const nlohmann::json BothChips = {{"0x10DE", 1}, {"0x1002", 1}};

const std::string NvidiaSector1 = "\tFirmware sector 1 updating.... Success\n";
const std::string AmdSector1 = "\tFirmware sector 1 updating Success\n";

INSTANTIATE_TEST_SUITE_P(
    Machines, BoardChip,
    testing::Values(
        // Without its own chip: the one line, nothing mapped, no key wait.
        ChipCase{"NvidiaBoardBesideAnAmdChipUpdate", "nvidia", AmdChipOnly, true, NvidiaChip,
                 "Can not find NVIDIA VGA\n", false, 0, StatusNothingWritten},
        ChipCase{"NvidiaBoardBesideAnAmdChipVersion", "nvidia", AmdChipOnly, false, NvidiaChip,
                 "Can not find NVIDIA VGA\n", false, 0, StatusNothingWritten},
        ChipCase{"AmdBoardBesideAnNvidiaChipUpdate", "amd", NvidiaChipOnly, true, AmdChip, "Can not find AMD VGA\n",
                 false, 0, StatusNothingWritten},
        // The version query on an AMD board asks no chip at all.
        ChipCase{"AmdBoardBesideAnNvidiaChipVersion", "amd", NvidiaChipOnly, false, 0, Banner, true, 0, StatusDone},
        // Both chips present: the board's own is found and used, the other
        // never looked at. NVIDIA: the link field read and set, then closed;
        // AMD: three GPIO writes and one busy test before the checksum.
        ChipCase{"NvidiaBoardWithBothChipsUpdate", "nvidia", BothChips, true, NvidiaChip,
                 Banner + NvidiaSector1 + NvidiaSuccess, true, 4, StatusDone},
        ChipCase{"NvidiaBoardWithBothChipsVersion", "nvidia", BothChips, false, NvidiaChip,
                 Banner + std::string(" === Flash Receiver Version 1 ===\n"), true, 4, StatusDone},
        ChipCase{"AmdBoardWithBothChipsUpdate", "amd", BothChips, true, AmdChip,
                 AmdGpio + std::string(Banner) + AmdSector1 + AmdSuccess, true, 4, StatusDone},
        ChipCase{"AmdBoardWithBothChipsVersion", "amd", BothChips, false, 0, Banner, true, 0, StatusDone}),
    [](const testing::TestParamInfo<ChipCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
