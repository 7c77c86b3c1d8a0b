// The simulated register-access library: chip detection and the chip's
// memory-mapped registers, which it reaches only once the chip that
// FindVGAChip found has been mapped.
#include <cstring>

#include "sim/board.h"
#include "sim/board_model.h"

namespace sim::model {

namespace {

constexpr uint32_t AmdBusyRegister = 0x641C;
constexpr uint32_t BusyFieldMask = 0xF00;
constexpr uint32_t BusyFieldValue = 0x100;
constexpr int32_t MmioAddressResult = 1;
constexpr int32_t WriteResult = 1;

// A register access reaches the chip only when mapped and called as the
// contract says; otherwise it has no effect and is the caller's fault.
bool RegisterReached(nlohmann::json& entry, const Board& board, uint32_t zero) {
  entry["mapped"] = board.Mapped;
  if (!Board::FieldsRight(entry, {{"zero", zero != contract::KavTrailingArgument}})) {
    return false;
  }
  if (!board.Mapped) {
    Board::MarkAnomaly(entry, "unmapped_register");
    return false;
  }
  return true;
}

} // namespace

int32_t KavFindVgaChip(uint32_t vendorId, void* chipInfo, uint32_t size) {
  Board& board = TheBoard();
  const auto& chips = board.Settings.Kav.Chips;
  auto it = chips.find(vendorId);
  const int32_t result = CallAnswers(board, "FindVGAChip")("result", it == chips.end() ? 0 : it->second);
  board.ChipInfo = chipInfo;
  board.ChipsFound = result;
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
    board.Mapped = true;
  }
  board.Record(std::move(entry));
  return result;
}

uint32_t KavReadRegister(uint32_t offset, uint32_t zero) {
  Board& board = TheBoard();
  nlohmann::json entry = {{"call", "GetDWORDVGAMMIOData"}, {"offset", offset}, {"zero", zero}};
  const CallAnswers answers(board, "GetDWORDVGAMMIOData");
  uint32_t value = 0;
  if (RegisterReached(entry, board, zero)) {
    value = board.Register(offset);
    board.Receiver.SetTime(board.ElapsedMilliseconds());
    if (offset == AmdBusyRegister && board.Receiver.PollBusy()) {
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
  nlohmann::json entry = {{"call", "WriteDWORDVGAMMIOData"}, {"offset", offset}, {"value", value}, {"zero", zero}};
  // A result of 0 or less is the library's failure: nothing is written.
  const int32_t result = CallAnswers(board, "WriteDWORDVGAMMIOData")("result", WriteResult);
  if (RegisterReached(entry, board, zero) && result > 0) {
    board.Registers[offset] = value;
  }
  entry["result"] = result;
  board.Record(std::move(entry));
  return result;
}

} // namespace sim::model
