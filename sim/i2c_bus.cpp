#include "sim/i2c_bus.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <span>
#include <thread>

namespace sim {

namespace {

constexpr uint32_t NvidiaLinkRegister = 0xE280;
constexpr uint32_t NvidiaLinkOpen = 3;

struct GpioSetting {
  uint32_t Offset;
  uint32_t Value;
};
constexpr GpioSetting AmdLinkGpio[] = {{0x6410, 0x10}, {0x6414, 0x100}, {0x6418, 0x100}};

nlohmann::json NoAck(const char* reason) {
  return {{"event", "no_ack"}, {"reason", reason}};
}

} // namespace

bool LinkOpen(const Board& board, I2cDriver driver) {
  if (driver == I2cDriver::Nvapi) {
    return (board.Register(NvidiaLinkRegister) >> 8 & 0xF) == NvidiaLinkOpen;
  }
  for (const GpioSetting& gpio : AmdLinkGpio) {
    if (board.Register(gpio.Offset) != gpio.Value) {
      return false;
    }
  }
  return true;
}

namespace {

// How long a held transfer waits for its file at most, and how often it
// looks.
constexpr std::chrono::seconds HoldLimit{60};
constexpr std::chrono::milliseconds HoldLook{5};

// With "hold_until", the first transfer waits until that file exists, so
// that a test can act on the tool at a known point of its update (it is
// inside the update's first sector then) and let it go on afterwards. A
// hold that outlasts the limit is noted as an anomaly, and the run goes on.
void HoldIfAsked(Board& board) {
  const std::string& path = board.Settings.HoldUntilPath;
  if (path.empty() || board.Held) {
    return;
  }
  board.Held = true;
  board.Record({{"call", "hold"}, {"until", path}});
  const auto start = std::chrono::steady_clock::now();
  std::error_code error;
  while (!std::filesystem::exists(path, error)) {
    if (std::chrono::steady_clock::now() - start > HoldLimit) {
      nlohmann::json entry = {{"call", "hold_expired"}, {"until", path}};
      Board::MarkAnomaly(entry, "hold_expired");
      board.Record(std::move(entry));
      return;
    }
    std::this_thread::sleep_for(HoldLook);
  }
}

// The transaction itself, as the bus and the receiver take it.
I2cOutcome Transfer(Board& board, I2cDriver driver, const I2cTransfer& transfer, std::vector<nlohmann::json>& events) {
  if (!LinkOpen(board, driver)) {
    events.push_back(NoAck("link_closed"));
    return {false, 0};
  }
  const std::span<uint8_t> data(transfer.Data, transfer.Data == nullptr ? 0 : transfer.Size);
  I2cOutcome outcome{true, 0};
  if (transfer.Write) {
    outcome.Acknowledged = board.Receiver.Write(data);
  } else {
    const ReadOutcome read = board.Receiver.Read(data);
    outcome.Acknowledged = read != ReadOutcome::NotAcknowledged;
    // A read delivers its answer in byte 0 only.
    outcome.Delivered = read == ReadOutcome::Answered ? std::min<size_t>(data.size(), 1) : 0;
  }
  bool stored = false;
  for (nlohmann::json& event : board.Receiver.TakeEvents()) {
    stored = stored || event["event"] == "sector_stored";
    events.push_back(std::move(event));
  }
  if (stored) {
    board.WriteFlashFile();
  }
  return outcome;
}

} // namespace

I2cOutcome RunI2cTransfer(Board& board, I2cDriver driver, const I2cTransfer& transfer,
                          std::vector<nlohmann::json>& events) {
  HoldIfAsked(board);
  const I2cOutcome outcome = Transfer(board, driver, transfer, events);
  const size_t carried = transfer.Write ? (transfer.Data == nullptr ? 0 : transfer.Size) : outcome.Delivered;
  board.Capture.Add({board.Trace.Elapsed(),
                     contract::ReceiverAddress,
                     !transfer.Write,
                     outcome.Acknowledged,
                     {transfer.Data, carried}});
  return outcome;
}

} // namespace sim
