/*
 * Builds two separate things for a test to compare: descriptions of tool runs, and the console
 * text expected from them. The run builders start from BoardRun, and UpdateRun adds the image
 * under the same name as argument and file. The text builders return fragments that are joined in
 * printing order: UpdateStart, then Progress and a result for each sector, then Verdict.
 */
#include "tests/reliability/board_runs.h"

#include "tests/e2e/console_text.h"
#include "tests/e2e/firmware_images.h"

namespace reliability {
namespace {

constexpr size_t NvidiaDots = 4;

e2e::ToolRun BoardRun(Board board, const nlohmann::json& scenario) {
  e2e::ToolRun run;
  run.scenario = {{"vendor", board == Board::Nvidia ? "nvidia" : "amd"}};
  // A null patch (a default or empty {} argument) would replace the whole
  // scenario, vendor and all, by null: nothing to merge then.
  if (!scenario.is_null()) {
    // Merged after the vendor is set, so a scenario can override that key, and a null value inside
    // it removes a key.
    run.scenario.merge_patch(scenario);
  }
  run.standIns.absent = {board == Board::Nvidia ? "atipdlxx.dll" : "nvapi.dll"};
  run.input = KeyInput;
  return run;
}

} // namespace

e2e::ToolRun UpdateRun(Board board, const std::vector<uint8_t>& image, const nlohmann::json& scenario) {
  e2e::ToolRun run = BoardRun(board, scenario);
  run.arguments = {ImageName};
  run.files = {{.name = ImageName, .bytes = image}};
  return run;
}

e2e::ToolRun VersionRun(Board board, const nlohmann::json& scenario) {
  return BoardRun(board, scenario);
}

std::vector<uint8_t> TwoSectorImage() {
  std::vector<uint8_t> image = e2e::PatternImage(2 * e2e::SectorBytes, 0x3C);
  // Sectors count from 0 here, but from 1 in the console text. The last packet starts at 409 * 10
  // = 4090, which for the second sector is image offset 4096 + 4090 = 8186.
  e2e::MatchSumToLastPacketStart(image, 0);
  e2e::MatchSumToLastPacketStart(image, 1);
  return image;
}

std::string UpdateStart(Board board) {
  return (board == Board::Amd ? std::string(e2e::AmdGpio) : std::string()) + e2e::Banner;
}

// No newline ends the text, since SectorSuccess or SectorFail completes the line. NVIDIA ignores
// amdDots; on AMD, sector 2 with 3 dots gives "updating...".
std::string Progress(Board board, size_t sector, size_t amdDots) {
  return "\tFirmware sector " + std::to_string(sector) + " updating" +
         std::string(board == Board::Nvidia ? NvidiaDots : amdDots, '.');
}

std::string Verdict(Board board, bool allSectorsMatched) {
  if (!allSectorsMatched) {
    return e2e::UpdateFail;
  }
  return board == Board::Nvidia ? e2e::NvidiaSuccess : e2e::AmdSuccess;
}

// Progress gets no dot count, so on AMD this fits only sectors that print no dots.
std::string SuccessfulUpdate(Board board, size_t sectors) {
  std::string output = UpdateStart(board);
  for (size_t sector = 1; sector <= sectors; ++sector) {
    output += Progress(board, sector) + SectorSuccess;
  }
  return output + Verdict(board, true);
}

// The version is ignored on AMD, where the banner is the whole output.
std::string VersionOutput(Board board, int version) {
  if (board == Board::Amd) {
    return e2e::Banner;
  }
  return std::string(e2e::Banner) + " === Flash Receiver Version " + std::to_string(version) + " ===\n";
}

std::string VersionReadFailure() {
  return std::string(e2e::Banner) + "    Flash Receiver Version is not found.\n" +
         " === Flash Receiver Version 0 ===\n";
}

std::string DownloadFailure(Board board) {
  return std::string(board == Board::Amd ? "ATI API Write I2C  fail\n" : "") + "\tFirmware can not be downloaded\n";
}

std::string ChecksumReadFailure(Board board, size_t sector) {
  return std::string(board == Board::Amd ? "ATI API Read I2C  fail\n" : "") + "\tFirmware sector " +
         std::to_string(sector) + " transfer FAIL...\n";
}

} // namespace reliability
