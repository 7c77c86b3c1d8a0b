// The fault sweep: the real rxflash on the simulated board with one fault at
// a time, each run checked for its message, exit status and key wait, and
// for what the tool must never do (run_check.h). Every test prints its
// counts; docs/reliability.md quotes them.
#include <gtest/gtest.h>

#include "tests/e2e/exit_statuses.h"
#include "tests/reliability/board_runs.h"
#include "tests/reliability/run_all.h"

namespace reliability {
namespace {

constexpr size_t PacketsPerSector = 410;
constexpr size_t SweepSectors = 2;
constexpr size_t AmdBusyTestLimit = 200;

const char* Name(Board board) {
  return board == Board::Nvidia ? "NVIDIA" : "AMD";
}

RunCase WriteFault(Board board, const std::vector<uint8_t>& image, size_t sector, size_t packet) {
  RunCase c{.label = std::string(Name(board)) + " write fault at sector " + std::to_string(sector) + " packet " +
                     std::to_string(packet),
            .run = UpdateRun(board, image, {{"receiver", {{"fail_write", {{"sector", sector}, {"packet", packet}}}}}}),
            .image = image};
  c.expected.output = UpdateStart(board);
  for (size_t done = 1; done <= sector; ++done) {
    c.expected.output += Progress(board, done) + SectorSuccess;
  }
  c.expected.output += DownloadFailure(board);
  c.expected.exitStatus = e2e::StatusIncomplete;
  // The failed write is the last packet the tool sends.
  c.expected.packetWrites = sector * PacketsPerSector + packet + 1;
  return c;
}

TEST(FaultSweep, PacketWriteFailsAtEveryPositionOnAmd) {
  const std::vector<uint8_t> image = TwoSectorImage();
  std::vector<RunCase> cases;
  for (size_t sector = 0; sector < SweepSectors; ++sector) {
    for (size_t packet = 0; packet < PacketsPerSector; ++packet) {
      cases.push_back(WriteFault(Board::Amd, image, sector, packet));
    }
  }
  Report("packet write failing at each of the 820 packets of a two-sector image (AMD)", RunAll(cases, Concurrency));
}

TEST(FaultSweep, PacketWriteFailsAtSpreadPositionsOnNvidia) {
  const std::vector<uint8_t> image = TwoSectorImage();
  std::vector<RunCase> cases;
  for (size_t sector = 0; sector < SweepSectors; ++sector) {
    for (size_t packet : {size_t{0}, size_t{1}, size_t{204}, size_t{408}, size_t{409}}) {
      cases.push_back(WriteFault(Board::Nvidia, image, sector, packet));
    }
  }
  Report("packet write failing at packets 0, 1, 204, 408, 409 of each sector (NVIDIA)", RunAll(cases, Concurrency));
}

// A checksum read that fails, or answers the sum plus 1, at one sector.
TEST(FaultSweep, ChecksumFaultAtEachSector) {
  const std::vector<uint8_t> image = TwoSectorImage();
  std::vector<RunCase> cases;
  for (Board board : {Board::Nvidia, Board::Amd}) {
    for (const char* fault : {"fail_checksum_read", "wrong_checksum"}) {
      for (size_t faulty = 0; faulty < SweepSectors; ++faulty) {
        RunCase c{.label = std::string(Name(board)) + " " + fault + " at sector " + std::to_string(faulty),
                  .run = UpdateRun(board, image, {{"receiver", {{fault, {faulty}}}}}),
                  .image = image};
        const bool readFails = std::string(fault) == "fail_checksum_read";
        c.expected.output = UpdateStart(board);
        for (size_t sector = 0; sector < SweepSectors; ++sector) {
          c.expected.output += Progress(board, sector + 1);
          if (sector != faulty) {
            c.expected.output += SectorSuccess;
          } else {
            c.expected.output += (readFails ? ChecksumReadFailure(board, sector + 1) : "") + SectorFail;
          }
        }
        if (faulty != SweepSectors - 1) {
          c.expected.output += Verdict(board, false);
        }
        c.expected.exitStatus = e2e::StatusIncomplete;
        c.expected.inputRead = true;
        c.expected.packetWrites = SweepSectors * PacketsPerSector;
        cases.push_back(c);
      }
    }
  }
  Report("checksum read failing, or answering a wrong checksum, at each sector", RunAll(cases, Concurrency));
}

TEST(FaultSweep, ReceiverBusyForEverOnAmd) {
  const std::vector<uint8_t> image = TwoSectorImage();
  RunCase c{.label = "AMD receiver busy for ever",
            .run = UpdateRun(Board::Amd, image, {{"receiver", {{"busy_forever", true}}}}),
            .image = image};
  // Each sector is given up after the bounded wait, and none is reported
  // written: the receiver never said it was done.
  c.expected.output = UpdateStart(Board::Amd);
  for (size_t sector = 1; sector <= SweepSectors; ++sector) {
    c.expected.output += Progress(Board::Amd, sector, AmdBusyTestLimit) + SectorFail;
  }
  c.expected.exitStatus = e2e::StatusIncomplete;
  c.expected.inputRead = true;
  c.expected.packetWrites = SweepSectors * PacketsPerSector;
  c.run.expectedAnomalies = {"checksum_unread"};
  Report("receiver busy for ever (AMD)", RunAll({c}, Concurrency));
}

// One fault, and what the update and the version query show under it.
struct CommandOutcome {
  std::string output;
  int exitStatus;
  bool inputRead = false;
  std::optional<size_t> packetWrites;
  std::set<std::string> anomalies; // what the command then does on purpose
};

struct FaultCase {
  std::string label;
  Board board;
  nlohmann::json scenario;
  e2e::StandIns standIns;
  std::set<std::string> anomalies; // what the fault makes either command do on purpose
  CommandOutcome update;
  CommandOutcome version;
};

// The outcomes every case picks from.
struct Outcomes {
  std::vector<uint8_t> image = TwoSectorImage();
  // No supported board: "Unknown option!", then the version query, which
  // prints nothing for such a board and waits.
  CommandOutcome updateWithoutBoard{UnknownOption, e2e::StatusNothingWritten, true, 0};
  CommandOutcome versionWithoutBoard{"", e2e::StatusNothingWritten, true, 0};
  CommandOutcome kavFailure{KavFailure, e2e::StatusNothingWritten, false, 0};

  CommandOutcome Update(Board board) const {
    return {SuccessfulUpdate(board, SweepSectors), e2e::StatusDone, true, SweepSectors * PacketsPerSector};
  }
  CommandOutcome Version(Board board) const {
    return {VersionOutput(board), e2e::StatusDone, true, 0};
  }
  CommandOutcome DownloadFails(Board board, size_t packetWrites) const {
    return {UpdateStart(board) + DownloadFailure(board), e2e::StatusIncomplete, false, packetWrites};
  }
  // No checksum can be read: no sector counts as written, and the receiver
  // never gets asked.
  CommandOutcome ChecksumReadsFail(Board board) const {
    std::string output = UpdateStart(board);
    for (size_t sector = 1; sector <= SweepSectors; ++sector) {
      output += Progress(board, sector) + ChecksumReadFailure(board, sector) + SectorFail;
    }
    return {output, e2e::StatusIncomplete, true, SweepSectors * PacketsPerSector, {"checksum_unread"}};
  }
  CommandOutcome VersionNotRead() const {
    return {VersionReadFailure(), e2e::StatusNothingWritten, true, 0};
  }
};

std::vector<RunCase> BothCommands(const std::vector<FaultCase>& faults, const std::vector<uint8_t>& image) {
  std::vector<RunCase> cases;
  for (const FaultCase& fault : faults) {
    for (bool update : {true, false}) {
      RunCase c{.label = std::string(Name(fault.board)) + " " + fault.label + (update ? ", update" : ", version"),
                .run = update ? UpdateRun(fault.board, image, fault.scenario) : VersionRun(fault.board, fault.scenario),
                .image = update ? image : std::vector<uint8_t>{}};
      c.run.standIns.absent.insert(fault.standIns.absent.begin(), fault.standIns.absent.end());
      c.run.standIns.lacking = fault.standIns.lacking;
      const CommandOutcome& outcome = update ? fault.update : fault.version;
      c.expected.output = outcome.output;
      c.expected.exitStatus = outcome.exitStatus;
      c.expected.inputRead = outcome.inputRead;
      c.expected.packetWrites = outcome.packetWrites;
      c.run.expectedAnomalies = fault.anomalies;
      c.run.expectedAnomalies.insert(outcome.anomalies.begin(), outcome.anomalies.end());
      cases.push_back(c);
    }
  }
  return cases;
}

TEST(FaultSweep, DriverFailureStatuses) {
  const Outcomes o;
  const Board nv = Board::Nvidia;
  const Board amd = Board::Amd;
  const std::vector<FaultCase> faults = {
      // A driver that fails to initialise is freed again.
      {"NvAPI initialise status -1",
       nv,
       {{"nvapi", {{"initialize_status", -1}}}},
       {},
       {"early_unload"},
       o.updateWithoutBoard,
       o.versionWithoutBoard},
      {"NvAPI_EnumPhysicalGPUs status -3",
       nv,
       {{"nvapi", {{"enum_status", -3}}}},
       {},
       {},
       o.updateWithoutBoard,
       o.versionWithoutBoard},
      {"NvAPI_EnumPhysicalGPUs counts no GPU",
       nv,
       {{"nvapi", {{"gpu_count", 0}}}},
       {},
       {},
       o.updateWithoutBoard,
       o.versionWithoutBoard},
      {"NvAPI I2C status -5",
       nv,
       {{"nvapi", {{"i2c_status", -5}}}},
       {},
       {},
       o.DownloadFails(nv, 1),
       o.VersionNotRead()},
      {"ATIDL_GetMVPUStatus status 1", amd, {{"ati", {{"mvpu_status", 1}}}}, {}, {}, o.Update(amd), o.Version(amd)},
      {"ATIDL_GetODParameters status -1",
       amd,
       {{"ati", {{"od_statuses", {-1}}}}},
       {},
       {},
       o.Update(amd),
       o.Version(amd)},
      {"ATIDL_EnumPhysicalAdapters status 7",
       amd,
       {{"ati", {{"enum_adapters_status", 7}}}},
       {},
       {},
       o.Update(amd),
       o.Version(amd)},
      {"ATIDL_WriteAndReadI2CEx status 2",
       amd,
       {{"ati", {{"i2c_status", 2}}}},
       {},
       {},
       o.DownloadFails(amd, 1),
       o.Version(amd)},
  };
  Report("driver failure statuses, each with the update and the version query",
         RunAll(BothCommands(faults, o.image), Concurrency));
}

// Answers a real machine can give that a well-behaved board never does: a
// second initialise or enumeration that differs from the first, odd counts,
// a register library that cannot map the chip, a display enumeration with
// odd results and strings, and receivers that store nothing, answer a
// constant byte or store slower than the tool waits.
TEST(FaultSweep, OddDriverAnswers) {
  const Outcomes o;
  const Board nv = Board::Nvidia;
  const Board amd = Board::Amd;
  auto answers = [](nlohmann::json list) { return nlohmann::json{{"answers", std::move(list)}}; };
  auto sectorsFail = [&](Board board, const std::string& extra, size_t amdDots) {
    std::string output = UpdateStart(board);
    for (size_t sector = 1; sector <= SweepSectors; ++sector) {
      output +=
          Progress(board, sector, amdDots) + (extra.empty() ? "" : ChecksumReadFailure(board, sector)) + SectorFail;
    }
    return output;
  };
  const CommandOutcome constantVersion{std::string(e2e::Banner) + " === Flash Receiver Version 90 ===\n",
                                       e2e::StatusDone, true, 0};
  const std::vector<FaultCase> faults = {
      // The loader frees the driver whose second initialise fails; nothing
      // reaches it after that.
      {"second NvAPI_Initialize fails",
       nv,
       answers({{{"call", "nvapi_initialize"}, {"nth", 1}, {"status", -1}}}),
       {},
       {"early_unload"},
       o.DownloadFails(nv, 0),
       o.VersionNotRead()},
      // The tool keeps the handles of the first enumeration.
      {"second enumeration counts no GPU",
       nv,
       answers({{{"call", "NvAPI_EnumPhysicalGPUs"}, {"nth", 1}, {"count", 0}}}),
       {},
       {},
       o.Update(nv),
       o.Version(nv)},
      {"second enumeration fails",
       nv,
       answers({{{"call", "NvAPI_EnumPhysicalGPUs"}, {"nth", 1}, {"status", -1}}}),
       {},
       {},
       o.Update(nv),
       o.Version(nv)},
      {"70 GPUs counted, 64 handles written",
       nv,
       answers({{{"call", "NvAPI_EnumPhysicalGPUs"}, {"count", 70}}}),
       {},
       {},
       o.Update(nv),
       o.Version(nv)},
      // A GPU counted and no handle written: the driver refuses the null
      // handle the tool then passes, and nothing reaches the receiver.
      {"a GPU counted, no handle written",
       nv,
       answers({{{"call", "NvAPI_EnumPhysicalGPUs"}, {"handles", 0}}}),
       {},
       {"wrong_field"},
       o.DownloadFails(nv, 1),
       o.VersionNotRead()},
      // Without mapped registers the link stays closed: the first packet is
      // not acknowledged.
      {"GetVGAMMIOAddress fails",
       nv,
       answers({{{"call", "GetVGAMMIOAddress"}, {"result", 0}}}),
       {},
       {"unmapped_register"},
       o.DownloadFails(nv, 1),
       o.VersionNotRead()},
      {"GetVGAMMIOAddress fails",
       amd,
       answers({{{"call", "GetVGAMMIOAddress"}, {"result", -1}}}),
       {},
       {},
       {o.DownloadFails(amd, 1).output, e2e::StatusIncomplete, false, 1, {"unmapped_register"}},
       o.Version(amd)},
      {"display enumeration answers 7, -1 and 2",
       amd,
       {{"display_devices", {0, 5, 0}},
        {"answers",
         {{{"call", "EnumDisplayDevicesA"}, {"nth", 0}, {"result", 7}},
          {{"call", "EnumDisplayDevicesA"}, {"nth", 1}, {"result", -1}},
          {{"call", "EnumDisplayDevicesA"}, {"nth", 2}, {"result", 2}}}}},
       {},
       {},
       o.Update(amd),
       o.Version(amd)},
      {"display names and strings without their NUL",
       nv,
       answers({{{"call", "EnumDisplayDevicesA"},
                 {"DeviceName", std::string(32, 'N')},
                 {"DeviceString", std::string(128, 'S')}}}),
       {},
       {},
       o.Update(nv),
       o.Version(nv)},
      // The receiver sums what its flash holds: erased bytes, not the sector.
      {"receiver stores nothing",
       nv,
       {{"receiver", {{"stores_nothing", true}}}},
       {},
       {},
       {sectorsFail(nv, "", 0), e2e::StatusIncomplete, true, SweepSectors * PacketsPerSector},
       o.Version(nv)},
      {"receiver answers 90 to every read",
       nv,
       answers({{{"call", "NvAPI_I2CReadEx"}, {"data", 90}}}),
       {},
       {},
       {sectorsFail(nv, "", 0), e2e::StatusIncomplete, true, SweepSectors * PacketsPerSector},
       constantVersion},
      {"receiver answers 90 to every read",
       amd,
       answers({{{"call", "ATIDL_WriteAndReadI2CEx"}, {"data", 90}}}),
       {},
       {},
       {sectorsFail(amd, "", 0), e2e::StatusIncomplete, true, SweepSectors * PacketsPerSector},
       o.Version(amd)},
      // Slower than the 3.2 s after each sector: the checksum read comes
      // while the receiver still stores, and is not acknowledged.
      {"receiver stores a sector in 4 s",
       nv,
       {{"receiver", {{"store_ms", 4000}}}},
       {},
       {},
       {sectorsFail(nv, "read fails", 0),
        e2e::StatusIncomplete,
        true,
        SweepSectors * PacketsPerSector,
        {"checksum_unread"}},
       o.Version(nv)},
      // Busy longer than the bounded wait: given up, never read.
      {"receiver stores a sector in 20 s",
       amd,
       {{"receiver", {{"store_ms", 20000}}}},
       {},
       {},
       {sectorsFail(amd, "", AmdBusyTestLimit),
        e2e::StatusIncomplete,
        true,
        SweepSectors * PacketsPerSector,
        {"checksum_unread"}},
       o.Version(amd)},
  };
  Report("odd driver answers, each with the update and the version query",
         RunAll(BothCommands(faults, o.image), Concurrency));
}

// A member the driver does not offer.
FaultCase MissingMember(const char* member, uint32_t id, CommandOutcome update, CommandOutcome version,
                        std::set<std::string> anomalies = {}) {
  return {std::string(member) + " not offered",
          Board::Nvidia,
          {{"nvapi", {{"missing_ids", {id}}}}},
          {},
          std::move(anomalies),
          std::move(update),
          std::move(version)};
}

// A library without one export.
FaultCase Lacking(Board board, const std::string& name, CommandOutcome update, CommandOutcome version,
                  std::set<std::string> anomalies = {}) {
  return {"library without " + name, board, {}, {.lacking = {name}}, std::move(anomalies), std::move(update),
          std::move(version)};
}

TEST(FaultSweep, AbsentExports) {
  const Outcomes o;
  const Board nv = Board::Nvidia;
  const Board amd = Board::Amd;
  std::vector<FaultCase> faults = {
      // nvapi.dll without its export or its initialise function is freed again.
      Lacking(nv, "nvapi_QueryInterface", o.updateWithoutBoard, o.versionWithoutBoard, {"early_unload"}),
      MissingMember("nvapi_initialize", 0x0150E828, o.updateWithoutBoard, o.versionWithoutBoard, {"early_unload"}),
      MissingMember("NvAPI_EnumPhysicalGPUs", 0xE5AC921F, o.updateWithoutBoard, o.versionWithoutBoard),
      // The tool uses the extended I2C members only.
      MissingMember("NvAPI_I2CRead", 0x2FDE12C5, o.Update(nv), o.Version(nv)),
      MissingMember("NvAPI_I2CWrite", 0xE812EB07, o.Update(nv), o.Version(nv)),
      MissingMember("NvAPI_I2CReadEx", 0x4D7B0709, o.ChecksumReadsFail(nv), o.VersionNotRead()),
      MissingMember("NvAPI_I2CWriteEx", 0x283AC65A, o.DownloadFails(nv, 0), o.Version(nv)),
      Lacking(amd, "ATIDL_GetMVPUStatus", o.updateWithoutBoard, o.versionWithoutBoard),
      Lacking(amd, "ATIDL_GetODParameters", o.updateWithoutBoard, o.versionWithoutBoard),
      Lacking(amd, "ATIDL_SetODPerformanceLevels", o.updateWithoutBoard, o.versionWithoutBoard),
      Lacking(amd, "ATIDL_EnumPhysicalAdapters", o.Update(amd), o.Version(amd)),
      Lacking(amd, "ATIDL_WriteAndReadI2CEx", o.DownloadFails(amd, 0), o.Version(amd)),
  };
  for (const char* entry : {"FindVGAChip", "GetVGAMMIOAddress", "GetDWORDVGAMMIOData", "WriteDWORDVGAMMIOData"}) {
    // On AMD the version query does not use the register library.
    faults.push_back(Lacking(nv, entry, o.kavFailure, o.kavFailure));
    faults.push_back(Lacking(amd, entry, o.kavFailure, o.Version(amd)));
  }
  faults.push_back(Lacking(nv, "ReadI2C", o.Update(nv), o.Version(nv)));
  faults.push_back({"without KAV.DLL", nv, {}, {.absent = {"KAV.DLL"}}, {}, o.kavFailure, o.kavFailure});
  faults.push_back({"without any driver library",
                    nv,
                    {},
                    {.absent = {"nvapi.dll", "atipdlxx.dll"}},
                    {},
                    o.updateWithoutBoard,
                    o.versionWithoutBoard});
  Report("absent exports and libraries, each with the update and the version query",
         RunAll(BothCommands(faults, o.image), Concurrency));
}

} // namespace
} // namespace reliability
