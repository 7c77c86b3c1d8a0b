// Every path of the tool and its exit status, beside the output the person at
// the screen reads: a script that reads only the status must learn the same
// of the receiver. 0 only when the command did all it does; 1 once an update
// began and not every sector was verified; 2 when another run holds the
// receiver; 3 when nothing was written; -1 when the image cannot be used.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "tests/e2e/console_text.h"
#include "tests/e2e/exit_statuses.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/shared_lock.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/tool_under_way.h"
#include "tests/e2e/trace.h"
#include "tests/e2e/update_checks.h"

namespace e2e {
namespace {

// Names both the scenario's hold_until and the file passed to Release: the two must stay the same,
// or the held board would never be let go on.
constexpr char StatusHoldFile[] = "go-on";

// What happens around the run besides its command line.
enum class AroundTheRun {
  Nothing,
  ConsoleCloses,   // in the first of two sectors: the update stops after it
  AnotherRunHolds, // another update holds the receiver the while
};

// One row of the table. Rows fill the fields by position, and the last two have defaults, so a new
// field belongs at the end with a default of its own; put elsewhere, it would shift the values of
// every row.
struct StatusCase {
  const char* name;
  std::vector<std::string> arguments;
  nlohmann::json scenario;
  StandIns standIns;
  size_t imageSize; // of fw.bin; none when 0
  // Compared whole, so a row must spell out everything the tool prints.
  std::string output;
  bool inputRead;
  int exitStatus;
  AroundTheRun around = AroundTheRun::Nothing;
  // A row that expects an anomaly has to spell out around as well, as ReceiverBusyForEver does
  // with AroundTheRun::Nothing.
  std::set<std::string> anomalies = {};
};

// GoogleTest takes only letters, digits and underscores here, and each name once in the suite.
std::string StatusCaseName(const testing::TestParamInfo<StatusCase>& info) {
  return info.param.name;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StatusCase. Without it a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

class ExitStatus : public testing::TestWithParam<StatusCase> {};

// The run of the case, with what happens around it.
ToolResult RunStatusCase(const StatusCase& c, const std::vector<uint8_t>& image) {
  // Each row gets input, including those that expect none to be read, so inputRead tells what the
  // tool did and not whether there was anything to read.
  ToolRun run{.arguments = c.arguments, .scenario = c.scenario, .standIns = c.standIns, .input = "xy"};
  // A size of 0 gives an empty image and so no fw.bin at all, which is how ImageMissing comes
  // about.
  if (!image.empty()) {
    run.files = {{.name = "fw.bin", .bytes = image}};
  }
  run.expectedAnomalies = c.anomalies;
  if (c.around == AroundTheRun::ConsoleCloses) {
    // Held at its first packet until the close reached it; in real time, so
    // that the close lands inside the first sector.
    run.scenario["hold_until"] = StatusHoldFile;
    run.realTime = true;
    run.event = ConsoleEvent::Close;
    run.whileRunning = [](const ToolUnderWay& tool) {
      // The close goes out before the board is released. The other way round, the first sector, or
      // the whole update, could be over before the close arrived.
      if (tool.AwaitTrace(Held)) {
        tool.Deliver(ConsoleEvent::Close);
        tool.Release(StatusHoldFile);
      }
    };
  }
  // Without a second run to arrange, the case is a single run.
  if (c.around != AroundTheRun::AnotherRunHolds) {
    return RunTool(run);
  }
  // Shared with both runs, so that they contend for the same lock, and declared here so that it
  // outlives them both.
  const SharedLock lock;
  lock.Share(run);
  // The holder is an NVIDIA update of one sector whatever board the row has, stopped at the hold
  // while the row's own run takes place.
  ToolRun holder{.arguments = {"fw.bin"},
                 .scenario = {{"vendor", "nvidia"}, {"hold_until", StatusHoldFile}},
                 .files = {{.name = "fw.bin", .bytes = PatternImage(SectorBytes)}}};
  lock.Share(holder);
  // Stays empty unless the row's run took place, which tells a holder that ended too early from a
  // run with a result.
  std::optional<ToolResult> result;
  // The row's run is nested here: it starts and ends while the holder is still under way, so the
  // two overlap without any timing.
  holder.whileRunning = [&](const ToolUnderWay& tool) {
    if (tool.AwaitTrace(Held)) {
      result = RunTool(run);
    }
    // Outside the condition, so the holder is released even when its hold was not seen.
    tool.Release(StatusHoldFile);
  };
  // The holder must still verify its own update: a second run that disturbed it would show here,
  // even if that run's own status were right.
  const ToolResult held = RunTool(holder);
  EXPECT_EQ(held.exitStatus, StatusDone) << "the holder";
  if (!result) {
    // The ASSERT macros return without a value and cannot be used in a function that returns one,
    // so the failure is added by hand.
    ADD_FAILURE() << "the holder ended before the board held it";
    return {};
  }
  return std::move(*result);
}

TEST_P(ExitStatus, TellsWhatBecameOfTheReceiver) {
  const StatusCase& c = GetParam();
  const std::vector<uint8_t> image = PatternImage(c.imageSize, 0x4D);
  const ToolResult result = RunStatusCase(c, image);
  // Ends the test here, as the status and output of a run that did not finish say nothing about
  // the tool.
  ASSERT_TRUE(result.finished) << Unfinished(result);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(result.inputRead, c.inputRead);
  EXPECT_EQ(result.errors, "");
  // What the status promises of the receiver.
  const std::vector<I2cTransfer> transfers = I2cTransfers(result.trace);
  // One write is enough: PacketWriteRefused fails at packet 5 and still counts as written.
  const bool written = std::any_of(transfers.begin(), transfers.end(), [](const I2cTransfer& t) { return t.write; });
  // Status 0 alone does not mean an update, since the usage and the version query end with it too.
  // The empty check comes first because VersionCommand has no element 0.
  if (c.exitStatus == StatusDone && !c.arguments.empty() && c.arguments[0] == "fw.bin") {
    ExpectImageFlashed(result, image);
  } else {
    // Works in both directions: status 1 needs at least one write, and each other status that gets
    // here needs none. VersionRead, with status 0, thus fails if the query writes to the receiver.
    EXPECT_EQ(written, c.exitStatus == StatusIncomplete) << "packets sent";
  }
}

const nlohmann::json NvidiaBoard = {{"vendor", "nvidia"}};
const nlohmann::json AmdBoard = {{"vendor", "amd"}};
const std::vector<std::string> UpdateCommand = {"fw.bin"};
const std::vector<std::string> VersionCommand = {};
// Neither vendor's library is there, so the board named in the scenario is not found: an update
// prints "Unknown option!", a version query nothing, and both still read a key.
const StandIns WithoutDriver = {.absent = {"nvapi.dll", "atipdlxx.dll"}};
const StandIns WithoutKav = {.absent = {"KAV.DLL"}};
// Lists no chip under either PCI vendor id, so the one object serves both boards; the message then
// names the vendor.
const nlohmann::json WithoutChip = {{"kav", {{"chips", {{"0x10DE", 0}, {"0x1002", 0}}}}}};

// Takes the board by value, so the shared constants stay as they are. update() replaces top-level
// keys whole and does not merge nested objects: a board that already had a "receiver" would lose
// its settings to the one in more.
nlohmann::json BoardWith(nlohmann::json board, const nlohmann::json& more) {
  board.update(more);
  return board;
}

// Lines count sectors from 1, the scenarios from 0: wrong_checksum {0} gives "sector 1
// updating.... FAIL". The four dots belong to the NVIDIA line; the AMD rows write theirs out
// without them.
std::string NvidiaSectorLine(int number, const char* end) {
  return "\tFirmware sector " + std::to_string(number) + " updating.... " + end + "\n";
}

// An AMD update prints the GPIO text ahead of the banner. The AMD version query prints the banner
// alone, as the AmdBanner row shows, so this start is for updates only.
const std::string AmdUpdateStart = AmdGpio + std::string(Banner);

// Grouped by exit status. EarlierSectorDiffers has its bad sector first and a good one after it,
// so a status taken from the last sector alone would wrongly be 0. The sizes matter too:
// NoWholeSector has 4095 bytes, one short of a sector, and ImageTooLarge has 8 * 4096 = 32768,
// more than the 0x7000 = 28672 the tool holds.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExitStatus,
    testing::Values(
        // 0: the command did all it does.
        StatusCase{"UpdateVerified",
                   UpdateCommand,
                   NvidiaBoard,
                   {},
                   SectorBytes,
                   Banner + NvidiaSectorLine(1, "Success") + NvidiaSuccess,
                   true,
                   StatusDone},
        StatusCase{"VersionRead",
                   VersionCommand,
                   BoardWith(NvidiaBoard, {{"receiver", {{"version", 7}}}}),
                   {},
                   0,
                   Banner + std::string(" === Flash Receiver Version 7 ===\n"),
                   true,
                   StatusDone},
        StatusCase{"AmdBanner", VersionCommand, AmdBoard, {}, 0, Banner, true, StatusDone},
        StatusCase{"Usage", {"/?"}, NvidiaBoard, {}, 0, Usage, false, StatusDone},
        // It takes no lock: another run holding the receiver changes nothing.
        StatusCase{"UsageWhileAnotherRunHolds",
                   {"/?"},
                   NvidiaBoard,
                   {},
                   0,
                   Usage,
                   false,
                   StatusDone,
                   AroundTheRun::AnotherRunHolds},
        // 1: the update began and not every sector was verified.
        StatusCase{"LastSectorDiffers",
                   UpdateCommand,
                   BoardWith(NvidiaBoard, {{"receiver", {{"wrong_checksum", {0}}}}}),
                   {},
                   SectorBytes,
                   Banner + NvidiaSectorLine(1, "FAIL"),
                   true,
                   StatusIncomplete},
        StatusCase{"EarlierSectorDiffers",
                   UpdateCommand,
                   BoardWith(AmdBoard, {{"receiver", {{"wrong_checksum", {0}}}}}),
                   {},
                   2 * SectorBytes,
                   AmdUpdateStart + "\tFirmware sector 1 updating FAIL\n\tFirmware sector 2 updating Success\n" +
                       UpdateFail,
                   true,
                   StatusIncomplete},
        StatusCase{"PacketWriteRefused",
                   UpdateCommand,
                   BoardWith(NvidiaBoard, {{"receiver", {{"fail_write", {{"sector", 0}, {"packet", 5}}}}}}),
                   {},
                   SectorBytes,
                   Banner + std::string("\tFirmware can not be downloaded\n"),
                   false,
                   StatusIncomplete},
        StatusCase{"ReceiverBusyForEver",
                   UpdateCommand,
                   BoardWith(AmdBoard, {{"receiver", {{"busy_forever", true}}}}),
                   {},
                   SectorBytes,
                   AmdUpdateStart + "\tFirmware sector 1 updating" + std::string(200, '.') + " FAIL\n",
                   true,
                   StatusIncomplete,
                   AroundTheRun::Nothing,
                   {"checksum_unread"}},
        StatusCase{"StoppedBetweenSectors",
                   UpdateCommand,
                   NvidiaBoard,
                   {},
                   2 * SectorBytes,
                   Banner + NvidiaSectorLine(1, "Success"),
                   false,
                   StatusIncomplete,
                   AroundTheRun::ConsoleCloses},
        // 2: another run holds the receiver.
        StatusCase{"ReceiverInUse",
                   UpdateCommand,
                   NvidiaBoard,
                   {},
                   SectorBytes,
                   "Another rxflash is using the Flash Receiver: wait until it has ended, then run rxflash again.\n",
                   false,
                   StatusReceiverInUse,
                   AroundTheRun::AnotherRunHolds},
        // 3: nothing was written.
        StatusCase{"KavMissingUpdate", UpdateCommand, AmdBoard, WithoutKav, SectorBytes, "Can not initial KAV\n", false,
                   StatusNothingWritten},
        StatusCase{"KavMissingVersion", VersionCommand, NvidiaBoard, WithoutKav, 0, "Can not initial KAV\n", false,
                   StatusNothingWritten},
        StatusCase{"NoNvidiaChip",
                   UpdateCommand,
                   BoardWith(NvidiaBoard, WithoutChip),
                   {},
                   SectorBytes,
                   "Can not find NVIDIA VGA\n",
                   false,
                   StatusNothingWritten},
        StatusCase{"NoAmdChip",
                   UpdateCommand,
                   BoardWith(AmdBoard, WithoutChip),
                   {},
                   SectorBytes,
                   "Can not find AMD VGA\n",
                   false,
                   StatusNothingWritten},
        StatusCase{"UnknownOption", UpdateCommand, NvidiaBoard, WithoutDriver, SectorBytes, "Unknown option!\n", true,
                   StatusNothingWritten},
        StatusCase{"VersionWithoutBoard", VersionCommand, NvidiaBoard, WithoutDriver, 0, "", true,
                   StatusNothingWritten},
        StatusCase{"VersionNotRead",
                   VersionCommand,
                   BoardWith(NvidiaBoard, {{"receiver", {{"fail_version_read", true}}}}),
                   {},
                   0,
                   Banner + std::string("    Flash Receiver Version is not found.\n") +
                       " === Flash Receiver Version 0 ===\n",
                   true,
                   StatusNothingWritten},
        // A name with a blank, unquoted: two arguments.
        StatusCase{"TwoArguments", {"my", "fw.bin"}, NvidiaBoard, {}, SectorBytes, Usage, false, StatusNothingWritten},
        // -1: the image cannot be used.
        StatusCase{"ImageMissing",
                   UpdateCommand,
                   AmdBoard,
                   {},
                   0,
                   AmdUpdateStart + "\tFirmware is not found\n",
                   false,
                   StatusImageUnusable},
        StatusCase{"ImageTooLarge",
                   UpdateCommand,
                   AmdBoard,
                   {},
                   8 * SectorBytes,
                   AmdUpdateStart + "\tFirmware is too large\n",
                   false,
                   StatusImageUnusable},
        StatusCase{
            "NoWholeSector", UpdateCommand, AmdBoard, {}, SectorBytes - 1, AmdUpdateStart, false, StatusImageUnusable}),
    StatusCaseName);

} // namespace
} // namespace e2e
