// The simulated AMD driver library: the detection queries and the I2C entry.
#include <cstring>
#include <optional>

#include "sim/board.h"
#include "sim/board_model.h"
#include "sim/contract.h"
#include "sim/i2c_bus.h"
#include "sim/sim_control.h"

namespace sim::model {

namespace {

using namespace contract;

// The library's own bytes in the records it fills, recognisable in a dump.
constexpr uint8_t GpuEntryByteBase = 1;
constexpr uint8_t AdapterByteBase = 0xA0;

// Reads the record's first four bytes as its size, by memcpy because the pointer is untyped. The
// caller must have set them; a null record is traced as JSON null.
nlohmann::json SizeWord(const void* record) {
  if (record == nullptr) {
    return nullptr;
  }
  int32_t size;
  std::memcpy(&size, record, sizeof size);
  return size;
}

// Tells which entry of the last status record the pointer is. Addresses are compared, not
// contents, so a copy of an entry gives "other", as does any non-null pointer before the first
// status call.
nlohmann::json GpuEntryIndex(const Board& board, const void* gpuEntry) {
  if (gpuEntry == nullptr) {
    return nullptr;
  }
  if (board.LastMvpu != nullptr) {
    for (size_t i = 0; i < std::size(board.LastMvpu->GpuEntries); ++i) {
      if (gpuEntry == &board.LastMvpu->GpuEntries[i]) {
        return i;
      }
    }
  }
  return "other";
}

} // namespace

int32_t AtiGetMvpuStatus(int32_t adapter, void* record, void* reserved) {
  Board& board = TheBoard();
  auto* mvpu = static_cast<AtiMvpuStatus*>(record);
  const CallAnswers answers(board, "ATIDL_GetMVPUStatus");
  const int32_t status = answers("status", board.Settings.Ati.MvpuStatus);
  nlohmann::json entry = {{"call", "ATIDL_GetMVPUStatus"},       {"adapter", adapter}, {"Size", SizeWord(record)},
                          {"reservedNull", reserved == nullptr}, {"status", status},   {"GpuCount", nullptr}};
  // Kept even when the status is a failure or the record null, because GpuEntryIndex compares
  // later pointers with the latest record passed.
  board.LastMvpu = mvpu;
  // The answered status decides, not the configured one: a scenario that turns success into
  // failure also leaves the record unfilled.
  if (status == 0 && mvpu != nullptr) {
    mvpu->GpuCount = answers("GpuCount", board.Settings.Ati.GpuCount);
    for (size_t i = 0; i < std::size(mvpu->GpuEntries); ++i) {
      // Entry 0 is filled with 0x01, entry 1 with 0x02 and so on, so each entry's bytes tell its
      // index.
      std::memset(mvpu->GpuEntries[i].Bytes, GpuEntryByteBase + static_cast<int>(i), sizeof mvpu->GpuEntries[i].Bytes);
    }
    entry["GpuCount"] = mvpu->GpuCount;
  }
  board.Record(std::move(entry));
  return status;
}

int32_t AtiGetOdParameters(int32_t adapter, void* record, void* gpuEntry) {
  Board& board = TheBoard();
  const auto& statuses = board.Settings.Ati.OdStatuses;
  // Calls take the configured statuses in order, and those past the end of the list get 0: with
  // two statuses listed, the third call naturally succeeds. The caller's record is only read for
  // its size, never filled.
  const size_t call = board.OdCalls++;
  const int32_t status =
      CallAnswers(board, "ATIDL_GetODParameters")("status", call < statuses.size() ? statuses[call] : 0);
  board.Record({{"call", "ATIDL_GetODParameters"},
                {"adapter", adapter},
                {"Size", SizeWord(record)},
                {"gpuEntry", GpuEntryIndex(board, gpuEntry)},
                {"status", status}});
  return status;
}

int32_t AtiEnumPhysicalAdapters(int32_t adapter, int32_t number, void* record) {
  Board& board = TheBoard();
  auto* physical = static_cast<AtiPhysicalAdapter*>(record);
  const int32_t status =
      CallAnswers(board, "ATIDL_EnumPhysicalAdapters")("status", board.Settings.Ati.EnumAdaptersStatus);
  // The I2C entry later checks that it is handed the description inside this very record, so the
  // address is kept whatever the status. The caller's record has to stay in place until then.
  if (number == 0) {
    board.Adapter0 = physical;
  }
  if (status == 0 && physical != nullptr) {
    // Adapter 0's description is filled with 0xA0, adapter 1's with 0xA1.
    std::memset(physical->Description, AdapterByteBase + number, sizeof physical->Description);
  }
  board.Record({{"call", "ATIDL_EnumPhysicalAdapters"},
                {"adapter", adapter},
                {"number", number},
                {"Size", SizeWord(record)},
                {"status", status}});
  return status;
}

// Traces the request, checks its fields, runs the bus transfer if they are right, and only then
// asks for a replacement status.
int32_t AtiWriteAndReadI2CEx(int32_t zero, void* request, void* adapterDescription) {
  Board& board = TheBoard();
  auto* i2c = static_cast<AtiI2cRequest*>(request);
  // Without an enumeration there is no description to compare with.
  const bool ownDescription =
      board.Adapter0 != nullptr ? adapterDescription == board.Adapter0->Description : adapterDescription != nullptr;
  nlohmann::json entry = {{"call", "ATIDL_WriteAndReadI2CEx"}, {"zero", zero}};
  // This return comes before CallAnswers is made, so a null request takes no ordinal and its
  // status cannot be replaced.
  if (i2c == nullptr) {
    entry["request"] = nullptr;
    entry["adapterDescription"] = ownDescription;
    entry["status"] = I2cNoAckStatus;
    Board::MarkAnomaly(entry, "wrong_field");
    board.Record(std::move(entry));
    return I2cNoAckStatus;
  }
  // Key by key: a brace list builds a pair array per key first, and an
  // update makes some thousand of these.
  entry["Size"] = i2c->Size;
  entry["Line"] = i2c->Line;
  entry["DeviceAddress"] = i2c->DeviceAddress;
  entry["Offset"] = i2c->Offset;
  entry["Direction"] = i2c->Direction;
  entry["Speed"] = i2c->Speed;
  entry["DataSize"] = i2c->DataSize;
  entry["adapterDescription"] = ownDescription;
  const bool write = i2c->Direction == AtiDirectionWrite;
  const bool read = i2c->Direction == AtiDirectionRead;
  // A null buffer or a negative size counts as zero bytes; cast directly, -1 would become a huge
  // length for HexBytes.
  const size_t size = i2c->Data == nullptr || i2c->DataSize < 0 ? 0 : static_cast<size_t>(i2c->DataSize);
  if (write) {
    entry["data"] = HexBytes(i2c->Data, size);
  }
  std::vector<nlohmann::json> events;
  const CallAnswers answers(board, "ATIDL_WriteAndReadI2CEx");
  // A configured status other than 0 keeps the transfer off the bus even when the request is
  // right.
  int32_t status = board.Settings.Ati.I2cStatus;
  std::optional<uint8_t> answer; // what a read brings from the bus
  // Each pair is true when the field is wrong. The expected DataSize depends on the direction:
  // PacketBytes for a write, ReadBytes for anything else.
  const bool fieldsRight =
      Board::FieldsRight(entry, {{"zero", zero != AtiI2cFirstArgument},
                                 {"Size", i2c->Size != AtiI2cRequestSize},
                                 {"Line", i2c->Line != AtiI2cLine},
                                 {"DeviceAddress", i2c->DeviceAddress != static_cast<int32_t>(ReceiverAddress)},
                                 {"Offset", i2c->Offset != AtiI2cOffset},
                                 {"Direction", !write && !read},
                                 {"Speed", i2c->Speed != AtiI2cSpeed},
                                 {"DataSize", i2c->DataSize != static_cast<int32_t>(write ? PacketBytes : ReadBytes)},
                                 {"Data", i2c->Data == nullptr},
                                 {"adapterDescription", !ownDescription}});
  if (!fieldsRight) {
    // The driver refuses such a request; on the bus nobody answers.
    events.push_back({{"event", "no_ack"}, {"reason", "wrong_field"}});
    status = I2cNoAckStatus;
  } else if (status == 0) {
    const I2cResult result = RunI2cTransfer(board, I2cDriver::Ati, {write, i2c->Data, size}, events);
    status = result.Ack ? 0 : I2cNoAckStatus;
    answer = result.Answer;
  }
  // The transfer has already run, so a status replaced here changes what the caller is told, not
  // what happened on the bus.
  status = answers("status", status);
  // A direction that is neither write nor read comes here too. The answer is empty unless the
  // transfer ran and brought a byte.
  if (!write) {
    entry["data"] = DeliverRead(answers, answer, i2c->Data, size);
  }
  entry["status"] = status;
  // The call is recorded ahead of its bus events, so the trace shows the cause first.
  board.Record(std::move(entry));
  board.RecordEvents(std::move(events));
  return status;
}

} // namespace sim::model
