// The simulated register-access library: chip detection and the chips'
// memory-mapped registers, which it reaches only once the chip that
// FindVGAChip found has been mapped. The machine may hold chips of several
// vendors, each with its own registers; the board's own chip is the one of
// the scenario's vendor, and reaching any other is the caller's fault.
#include <cstring>

#include "sim/board.h"
#include "sim/board_model.h"
#include "sim/hold.h"

namespace sim::model {

namespace {

constexpr uint32_t AmdBusyRegister = 0x641C;
constexpr uint32_t BusyFieldMask = 0xF00;
constexpr uint32_t BusyFieldValue = 0x100;
constexpr int32_t MmioAddressResult = 1;
constexpr int32_t WriteResult = 1;

// The registers a register access reaches: those of the mapped chip, when
// one is mapped and the call is as the contract says; otherwise none, and
// the access is the caller's fault. An access to a chip other than the
// board's own reaches it, as it would on a machine, and is marked.
std::map<uint32_t, uint32_t>* RegistersReached(nlohmann::json& entry, Board& board, uint32_t zero) {
  entry["mapped"] = board.MappedChip.has_value();
  entry["chip"] = board.MappedChip ? nlohmann::json(*board.MappedChip) : nlohmann::json();
  if (!Board::FieldsRight(entry, {{"zero", zero != contract::KavTrailingArgument}})) {
    return nullptr;
  }
  if (!board.MappedChip) {
    Board::MarkAnomaly(entry, "unmapped_register");
    return nullptr;
  }
  if (*board.MappedChip != board.Settings.BoardChip) {
    Board::MarkAnomaly(entry, "foreign_chip");
  }
  return &board.ChipRegisters[*board.MappedChip];
}

} // namespace

int32_t KavFindVgaChip(uint32_t vendorId, void* chipInfo, uint32_t size) {
  Board& board = TheBoard();
  const auto& chips = board.Settings.Kav.Chips;
  auto it = chips.find(vendorId);
  const int32_t result = CallAnswers(board, "FindVGAChip")("result", it == chips.end() ? 0 : it->second);
  board.ChipInfo = chipInfo;
  board.ChipsFound = result;
  board.FoundChip = vendorId;
  if (result > 0 && chipInfo != nullptr && size >= sizeof vendorId) {
    std::memcpy(chipInfo, &vendorId, sizeof vendorId);
  }
  board.Record({{"call", "FindVGAChip"}, {"vendorId", vendorId}, {"size", size}, {"result", result}});
  return result;
}

int32_t KavGetVgaMmioAddress(void* chipInfo, uint32_t zero) {
  Board& board = TheBoard();
  const bool ownBuffer = chipInfo != nullptr && chipInfo == board.ChipInfo;
  // A result of 0 or less is the library's failure: nothing is mapped.
  const int32_t result = CallAnswers(board, "GetVGAMMIOAddress")("result", MmioAddressResult);
  nlohmann::json entry = {{"call", "GetVGAMMIOAddress"}, {"chipInfo", ownBuffer}, {"zero", zero}, {"result", result}};
  if (Board::FieldsRight(entry, {{"chipInfo", !ownBuffer}, {"zero", zero != contract::KavTrailingArgument}}) &&
      board.ChipsFound > 0 && result > 0) {
    board.MappedChip = board.FoundChip;
    entry["chip"] = board.FoundChip;
    if (board.FoundChip != board.Settings.BoardChip) {
      Board::MarkAnomaly(entry, "foreign_chip");
    }
  }
  board.Record(std::move(entry));
  return result;
}

uint32_t KavReadRegister(uint32_t offset, uint32_t zero) {
  Board& board = TheBoard();
  nlohmann::json entry = {{"call", "GetDWORDVGAMMIOData"}, {"offset", offset}, {"zero", zero}};
  const CallAnswers answers(board, "GetDWORDVGAMMIOData");
  uint32_t value = 0;
  if (const auto* registers = RegistersReached(entry, board, zero)) {
    auto it = registers->find(offset);
    value = it == registers->end() ? 0 : it->second;
    board.Receiver.SetTime(board.ElapsedMilliseconds());
    // The receiver's busy line is wired to the board's own chip only.
    const bool ownChip = *board.MappedChip == board.Settings.BoardChip;
    if (ownChip && offset == AmdBusyRegister && board.Receiver.PollBusy()) {
      value = (value & ~BusyFieldMask) | BusyFieldValue;
    }
  }
  // Another value than the register holds: one that changed since, or a
  // chip that answers something else.
  value = answers("value", value);
  entry["value"] = value;
  board.Record(std::move(entry));
  return value;
}

int32_t KavWriteRegister(uint32_t offset, uint32_t value, uint32_t zero) {
  Board& board = TheBoard();
  HoldIfAsked(board, HoldPoint::RegisterWrite);
  nlohmann::json entry = {{"call", "WriteDWORDVGAMMIOData"}, {"offset", offset}, {"value", value}, {"zero", zero}};
  // A result of 0 or less is the library's failure: nothing is written.
  const int32_t result = CallAnswers(board, "WriteDWORDVGAMMIOData")("result", WriteResult);
  auto* registers = RegistersReached(entry, board, zero);
  if (registers != nullptr && result > 0) {
    (*registers)[offset] = value;
  }
  entry["result"] = result;
  board.Record(std::move(entry));
  return result;
}

} // namespace sim::model
