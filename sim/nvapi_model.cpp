// The simulated NVIDIA driver behind nvapi_QueryInterface: initialise and
// unload, the two hooks, GPU enumeration, the interface version and the four
// I2C members.
#include <algorithm>
#include <optional>

#include "sim/board.h"
#include "sim/board_model.h"
#include "sim/contract.h"
#include "sim/i2c_bus.h"
#include "sim/nvapi_generic_members.h"
#include "sim/sim_control.h"

namespace sim {

namespace {

using namespace contract;

constexpr NvStatus NvOk = 0;

NvStatus DriverInitialize() {
  Board& board = TheBoard();
  const NvStatus status = CallAnswers(board, "nvapi_initialize")("status", board.Settings.Nvapi.InitializeStatus);
  board.Record({{"call", "nvapi_initialize"}, {"status", status}});
  return status;
}

NvStatus DriverUnload() {
  Board& board = TheBoard();
  const NvStatus status = CallAnswers(board, "nvapi_unload")("status", board.Settings.Nvapi.UnloadStatus);
  board.Record({{"call", "nvapi_unload"}, {"status", status}});
  return status;
}

NvStatus EnterHook(uint32_t id, uint32_t context[2]) {
  Board& board = TheBoard();
  // Recorded before the writes below, so the entry holds the two words as the caller passed them,
  // not what the hook puts there.
  board.Record({{"call", "nvapi_enter_hook"}, {"id", HexId(id)}, {"context", {context[0], context[1]}}});
  context[0] = board.Settings.Nvapi.EnterHookWrites[0];
  context[1] = board.Settings.Nvapi.EnterHookWrites[1];
  return NvOk;
}

// The status is an argument to be recorded; NvOk is the hook's own result and says nothing about
// it.
NvStatus ExitHook(uint32_t id, uint32_t word0, uint32_t word1, NvStatus status) {
  TheBoard().Record(
      {{"call", "nvapi_exit_hook"}, {"id", HexId(id)}, {"word0", word0}, {"word1", word1}, {"status", status}});
  return NvOk;
}

NvStatus EnumPhysicalGpus(NvGpu* handles, uint32_t* count) {
  Board& board = TheBoard();
  const CallAnswers answers(board, "NvAPI_EnumPhysicalGPUs");
  const NvStatus status = answers("status", board.Settings.Nvapi.EnumStatus);
  // The count stays null in the entry when the status is a failure; handles and *count are then
  // left untouched.
  nlohmann::json entry = {{"call", "NvAPI_EnumPhysicalGPUs"}, {"status", status}, {"count", nullptr}};
  if (status == NvOk) {
    // The reported count and the handles written can differ on purpose: with a count of 3 and a
    // handles answer of 1, only handles[0] is filled while *count becomes 3. The outer limit
    // applies to the answer too, so that a large one cannot write past the table.
    const uint32_t gpus = answers("count", board.Settings.Nvapi.GpuCount);
    // The caller's table has room for this many handles, whatever the count.
    const uint32_t written =
        std::min<uint32_t>(answers("handles", std::min<uint32_t>(gpus, NvHandleSlots)), NvHandleSlots);
    for (uint32_t i = 0; i < written; ++i) {
      handles[i] = reinterpret_cast<NvGpu>(GpuHandle(i));
    }
    // Keeps the highest number so far, so a handle from an earlier enumeration still passes
    // KnownGpu after a later one that hands out fewer.
    board.HandlesHandedOut = std::max(board.HandlesHandedOut, written);
    *count = gpus;
    entry["count"] = gpus;
    entry["handles"] = written;
  }
  board.Record(std::move(entry));
  return status;
}

// The driver's interface version, which names its branch: a short string,
// written on success up to its 64 bytes, with a NUL only when shorter. Its
// status is that of the other members the board does not model.
NvStatus GetInterfaceVersionString(char* text) {
  Board& board = TheBoard();
  const CallAnswers answers(board, "NvAPI_GetInterfaceVersionString");
  const NvStatus status = answers("status", board.Settings.Nvapi.MemberStatus);
  nlohmann::json entry = {{"call", "NvAPI_GetInterfaceVersionString"}, {"id", HexId(NvInterfaceVersionId)}};
  // A null buffer is skipped without changing the status; the entry then has no length, just as
  // after a failure.
  if (status == NvOk && text != nullptr) {
    entry["length"] = answers.WriteText("version", "Simulated NVIDIA driver interface", text, NvShortStringSize);
  }
  entry["status"] = status;
  board.Record(std::move(entry));
  return status;
}

// One of the board's GPUs, or one an enumeration handed out.
bool KnownGpu(const Board& board, NvGpu gpu) {
  const uintptr_t handle = reinterpret_cast<uintptr_t>(gpu);
  // Taking the larger number accepts the configured GPUs even before an enumeration. With a
  // GpuCount of 1 and 3 handles handed out, GpuHandleBase + 2 is known and GpuHandleBase + 3 is
  // not.
  const uint32_t gpus =
      std::max(std::min<uint32_t>(board.Settings.Nvapi.GpuCount, NvHandleSlots), board.HandlesHandedOut);
  return handle >= GpuHandleBase && handle - GpuHandleBase < gpus;
}

// Filled key by key: a brace list builds a pair array per key first, and an
// update makes some thousand of these.
nlohmann::json I2cEntry(const char* name, NvGpu gpu, const NvI2cInfo& info) {
  nlohmann::json entry;
  entry["call"] = name;
  entry["gpu"] = reinterpret_cast<uintptr_t>(gpu);
  entry["version"] = info.version;
  entry["displayMask"] = info.displayMask;
  entry["isDdcPort"] = info.isDdcPort;
  entry["deviceAddress"] = info.deviceAddress;
  entry["regAddress"] = info.regAddress != nullptr;
  entry["regAddressSize"] = info.regAddressSize;
  entry["size"] = info.size;
  entry["speed"] = info.speed;
  return entry;
}

// Shared by the four I2C members. The extra level of pointer in extension separates three cases:
// null means the member has no such argument, a pointer to null means the caller passed null, and
// otherwise the caller's word is two steps away.
NvStatus I2cTransaction(const char* name, bool write, NvGpu gpu, NvI2cInfo* info, const uint32_t* const* extension) {
  Board& board = TheBoard();
  // Everything below reads through info, so a null one is recorded and refused here, before the
  // bus is involved.
  if (info == nullptr) {
    nlohmann::json entry = {{"call", name}, {"info", nullptr}, {"status", I2cNoAckStatus}};
    Board::MarkAnomaly(entry, "wrong_field");
    board.Record(std::move(entry));
    return I2cNoAckStatus;
  }
  nlohmann::json entry = I2cEntry(name, gpu, *info);
  if (extension != nullptr) {
    entry["ext"] = *extension == nullptr ? nlohmann::json() : nlohmann::json(**extension);
  }
  // Without a buffer the length handed to HexBytes and DeliverRead is 0, whatever info->size says.
  const size_t size = info->data == nullptr ? 0 : info->size;
  // A write's bytes are known before the transfer; a read's are added near the end, once they have
  // been delivered.
  if (write) {
    entry["data"] = HexBytes(info->data, size);
  }
  std::vector<nlohmann::json> events;
  const bool extended = extension != nullptr;
  // Each pair names a field and tells whether it is wrong. The display mask and the extension
  // count only for the Ex members, so a plain write with a display mask of 1 passes. The null test
  // on *extension must stay ahead of the one that reads through it.
  const bool fieldsRight =
      Board::FieldsRight(entry, {{"gpu", !KnownGpu(board, gpu)},
                                 {"version", info->version != NvI2cInfoVersion},
                                 {"displayMask", extended && info->displayMask != 0},
                                 {"isDdcPort", info->isDdcPort != 0},
                                 {"deviceAddress", info->deviceAddress != ReceiverAddress},
                                 {"regAddress", info->regAddress == nullptr},
                                 {"regAddressSize", info->regAddressSize != 0},
                                 {"data", info->data == nullptr},
                                 {"size", info->size != (write ? PacketBytes : ReadBytes)},
                                 {"speed", info->speed != NvI2cSpeed},
                                 {"ext", extended && (*extension == nullptr || **extension != NvI2cExtension)}});
  const CallAnswers answers(board, name);
  // The status is settled in steps: wrong fields force a missing acknowledgement, a configured
  // failure stands without the bus being used, and only a configured NvOk lets the transfer
  // decide. With a failing I2cStatus the receiver therefore sees no traffic from this call.
  NvStatus status = board.Settings.Nvapi.I2cStatus;
  std::optional<uint8_t> answer; // what a read brings from the bus
  if (!fieldsRight) {
    // The driver refuses such a call; on the bus nobody answers.
    events.push_back({{"event", "no_ack"}, {"reason", "wrong_field"}});
    status = I2cNoAckStatus;
  } else if (status == NvOk) {
    const I2cResult result = RunI2cTransfer(board, I2cDriver::Nvapi, {write, info->data, info->size}, events);
    status = result.Ack ? NvOk : I2cNoAckStatus;
    answer = result.Answer;
  }
  // Applied after the transfer, so it changes what the caller is told and not what the receiver
  // did: a packet that was taken can still be reported as failed.
  status = answers("status", status);
  // Runs for failed reads as well; answer is empty when no transfer was run.
  if (!write) {
    entry["data"] = DeliverRead(answers, answer, info->data, size);
  }
  entry["status"] = status;
  // The call goes on record first, so the events it caused follow it.
  board.Record(std::move(entry));
  board.RecordEvents(std::move(events));
  return status;
}

NvStatus I2cRead(NvGpu gpu, NvI2cInfo* info) {
  return I2cTransaction("NvAPI_I2CRead", false, gpu, info, nullptr);
}

NvStatus I2cWrite(NvGpu gpu, NvI2cInfo* info) {
  return I2cTransaction("NvAPI_I2CWrite", true, gpu, info, nullptr);
}

// Passing the address of the parameter, not its value, lets I2cTransaction tell a null argument
// from a member that has none.
NvStatus I2cReadEx(NvGpu gpu, NvI2cInfo* info, uint32_t* extension) {
  return I2cTransaction("NvAPI_I2CReadEx", false, gpu, info, &extension);
}

NvStatus I2cWriteEx(NvGpu gpu, NvI2cInfo* info, uint32_t* extension) {
  return I2cTransaction("NvAPI_I2CWriteEx", true, gpu, info, &extension);
}

// Erases the function's type so that one switch can return them all; whoever receives the pointer
// must cast it back to the exact signature before calling.
template <typename Function> void* Offer(Function function) {
  return reinterpret_cast<void*>(function);
}

// A hook that the scenario leaves out gives null, like an unknown ID. IDs not listed here fall
// through to the generic members, which return null for those they do not have either.
void* DriverFunction(const Board& board, uint32_t id) {
  const NvapiSettings& nvapi = board.Settings.Nvapi;
  switch (id) {
  case NvInitializeId:
    return Offer(&DriverInitialize);
  case NvUnloadId:
    return Offer(&DriverUnload);
  case NvEnterHookId:
    return nvapi.EnterHook ? Offer(&EnterHook) : nullptr;
  case NvExitHookId:
    return nvapi.ExitHook ? Offer(&ExitHook) : nullptr;
  case NvEnumPhysicalGpusId:
    return Offer(&EnumPhysicalGpus);
  case NvInterfaceVersionId:
    return Offer(&GetInterfaceVersionString);
  case NvI2cReadId:
    return Offer(&I2cRead);
  case NvI2cWriteId:
    return Offer(&I2cWrite);
  case NvI2cReadExId:
    return Offer(&I2cReadEx);
  case NvI2cWriteExId:
    return Offer(&I2cWriteEx);
  default:
    return GenericMemberFunction(id);
  }
}

} // namespace

void* model::NvapiQueryInterface(uint32_t id) {
  Board& board = TheBoard();
  // MissingIds comes before the lookup, so it can hide any member, even initialise. The answer
  // after it can only withhold a function: a "found" of true for an ID without one still returns
  // null and is recorded as not found.
  void* function = board.Settings.Nvapi.MissingIds.contains(id) ? nullptr : DriverFunction(board, id);
  if (!CallAnswers(board, "nvapi_QueryInterface")("found", function != nullptr)) {
    function = nullptr;
  }
  board.Record({{"call", "nvapi_QueryInterface"}, {"id", HexId(id)}, {"found", function != nullptr}});
  return function;
}

} // namespace sim
