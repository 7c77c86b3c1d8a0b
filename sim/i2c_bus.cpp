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
// looks. The limit is a backstop for a test that never lets the tool go on,
// not a measure: a test releases the hold within a second or two alone, and
// within tens of seconds on a machine loaded by the test command. It lies
// below the harness's own backstop for a run (tests/e2e/run_limit.h), so
// that the trace names the hold.
constexpr std::chrono::seconds HoldLimit{300};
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
I2cResult Transfer(Board& board, I2cDriver driver, const I2cTransfer& transfer, std::vector<nlohmann::json>& events) {
  if (!LinkOpen(board, driver)) {
    events.push_back(NoAck("link_closed"));
    return {false, std::nullopt};
  }
  const size_t size = transfer.Data == nullptr ? 0 : transfer.Size;
  board.Receiver.SetTime(board.ElapsedMilliseconds());
  I2cResult result{false, std::nullopt};
  if (transfer.Write) {
    result.Ack = board.Receiver.Write({transfer.Data, size});
  } else {
    std::vector<uint8_t> brought(size);
    const ReadOutcome read = board.Receiver.Read(brought);
    result.Ack = read != ReadOutcome::NotAcknowledged;
    if (read == ReadOutcome::Answered && size > 0) {
      result.Answer = brought[0];
    }
  }
  bool stored = false;
  for (nlohmann::json& event : board.Receiver.TakeEvents()) {
    stored = stored || event["event"] == "sector_stored";
    events.push_back(std::move(event));
  }
  if (stored) {
    board.WriteFlashFile();
  }
  return result;
}

} // namespace

I2cResult RunI2cTransfer(Board& board, I2cDriver driver, const I2cTransfer& transfer,
                         std::vector<nlohmann::json>& events) {
  HoldIfAsked(board);
  const I2cResult result = Transfer(board, driver, transfer, events);
  const size_t size = transfer.Data == nullptr ? 0 : transfer.Size;
  const uint8_t answer = result.Answer.value_or(0);
  const std::span<const uint8_t> data = transfer.Write ? std::span<const uint8_t>(transfer.Data, size)
                                                       : std::span<const uint8_t>(&answer, result.Answer ? 1 : 0);
  board.Capture.Add({board.Trace.Elapsed(), contract::ReceiverAddress, !transfer.Write, result.Ack, data});
  return result;
}

std::string DeliverRead(const CallAnswers& answers, std::optional<uint8_t> answer, uint8_t* data, size_t size) {
  if (!answers("delivered", answer.has_value()) || data == nullptr || size == 0) {
    return "";
  }
  const uint8_t byte = answers("data", answer.value_or(0));
  data[0] = byte;
  return HexBytes(&byte, 1);
}

} // namespace sim
