#include "sim/board.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sim/process_exit.h"

namespace sim {

namespace {

constexpr char ScenarioVariable[] = "RXFLASH_SIM_SCENARIO";
// A broken test setup must not pass for a fault of the tool.
constexpr int ScenarioErrorExit = 99;

Board* CurrentBoard;
bool Exiting;

// What the receiver makes of traffic that the tool should never send.
constexpr const char* ReceiverAnomalies[] = {"packet_length", "read_length", "stream_cut", "bad_trailer",
                                             "checksum_unread"};

void MarkExiting() {
  Exiting = true;
  // A checksum still waiting at the end was never read.
  Board& board = *CurrentBoard;
  board.Receiver.Finish();
  board.RecordEvents(board.Receiver.TakeEvents());
}

[[noreturn]] void ScenarioError(const std::string& message) {
  std::fprintf(stderr, "simboard: %s\n", message.c_str());
  std::_Exit(ScenarioErrorExit);
}

Scenario ScenarioFromEnvironment() {
  const char* path = std::getenv(ScenarioVariable);
  if (path == nullptr || *path == '\0') {
    return ParseScenario("{}");
  }
  std::ifstream file(path);
  if (!file) {
    ScenarioError(std::string("cannot read the scenario file ") + path);
  }
  std::ostringstream text;
  text << file.rdbuf();
  try {
    return ParseScenario(text.str());
  } catch (const std::exception& error) {
    ScenarioError(std::string("scenario ") + path + ": " + error.what());
  }
}

} // namespace

Board::Board(Scenario settings)
    : Settings(std::move(settings)),
      Receiver(Settings.Receiver), ChipRegisters{{Settings.BoardChip, Settings.Kav.Registers}} {
  Trace.Restart(Settings.TracePath, Settings.SimulatedClock);
  Capture.Restart(Settings.CapturePath);
  WriteFlashFile();
}

void Board::Record(nlohmann::json entry) {
  Trace.Add(std::move(entry));
}

void Board::MarkAnomaly(nlohmann::json& entry, const char* kind) {
  entry["anomaly"] = kind;
}

bool Board::FieldsRight(nlohmann::json& entry, std::initializer_list<FieldCheck> checks) {
  // Built only for a wrong call: nearly every call is right.
  nlohmann::json wrong;
  for (const FieldCheck& check : checks) {
    if (check.Wrong) {
      wrong.push_back(check.Name);
    }
  }
  if (wrong.is_null()) {
    return true;
  }
  entry["wrong"] = std::move(wrong);
  MarkAnomaly(entry, "wrong_field");
  return false;
}

void Board::RecordEvents(std::vector<nlohmann::json> events) {
  for (nlohmann::json& event : events) {
    event["call"] = "receiver";
    for (const char* kind : ReceiverAnomalies) {
      if (event["event"] == kind) {
        MarkAnomaly(event, kind);
      }
    }
    Trace.Add(std::move(event));
  }
}

uint32_t Board::Register(uint32_t offset) const {
  const auto& own = ChipRegisters.at(Settings.BoardChip);
  auto it = own.find(offset);
  return it == own.end() ? 0 : it->second;
}

void Board::WriteFlashFile() const {
  if (Settings.FlashOutPath.empty()) {
    return;
  }
  std::ofstream file(Settings.FlashOutPath, std::ios::binary | std::ios::trunc);
  const auto& flash = Receiver.Flash();
  file.write(reinterpret_cast<const char*>(flash.data()), static_cast<std::streamsize>(flash.size()));
}

Board& TheBoard() {
  if (CurrentBoard == nullptr) {
    ResetBoard(ScenarioFromEnvironment());
  }
  return *CurrentBoard;
}

void ResetBoard(Scenario settings) {
  if (CurrentBoard == nullptr) {
    AtProcessExit(MarkExiting);
  }
  // The board itself is never destroyed at exit: stand-ins unloaded at the
  // very end of the process still trace through it.
  Board* previous = CurrentBoard;
  CurrentBoard = new Board(std::move(settings));
  delete previous;
}

bool ProcessExiting() {
  return Exiting;
}

} // namespace sim
