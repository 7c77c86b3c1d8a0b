/*
 * Carries one I2C transaction from a driver call to the receiver and back. The hold point comes
 * first, then the link check against the chip's registers, then the receiver's write or read, and
 * last the capture record. A read's byte travels in the result, and the caller's buffer is filled
 * by a separate step afterwards.
 */
#include "sim/i2c_bus.h"

#include <span>

#include "sim/hold.h"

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
    // Only bits 8 to 11 count: 0x0300 opens the link, 0x0500 does not. An unwritten register reads
    // 0, so the link starts closed unless the scenario sets it.
    return (board.Register(NvidiaLinkRegister) >> 8 & 0xF) == NvidiaLinkOpen;
  }
  for (const GpioSetting& gpio : AmdLinkGpio) {
    // The whole register must match here, with no mask.
    if (board.Register(gpio.Offset) != gpio.Value) {
      return false;
    }
  }
  return true;
}

namespace {

// The transaction itself, as the bus and the receiver take it.
I2cResult Transfer(Board& board, I2cDriver driver, const I2cTransfer& transfer, std::vector<nlohmann::json>& events) {
  if (!LinkOpen(board, driver)) {
    events.push_back(NoAck("link_closed"));
    return {false, std::nullopt};
  }
  const size_t size = transfer.Data == nullptr ? 0 : transfer.Size;
  // The receiver must have the current time before it handles the transaction.
  board.Receiver.SetTime(board.ElapsedMilliseconds());
  I2cResult result{false, std::nullopt};
  if (transfer.Write) {
    result.Ack = board.Receiver.Write({transfer.Data, size});
  } else {
    std::vector<uint8_t> brought(size);
    const ReadOutcome read = board.Receiver.Read(brought);
    // A read can be acknowledged and still bring no byte.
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
  // One rewrite after the loop covers however many sectors were stored.
  if (stored) {
    board.WriteFlashFile();
  }
  return result;
}

} // namespace

I2cResult RunI2cTransfer(Board& board, I2cDriver driver, const I2cTransfer& transfer,
                         std::vector<nlohmann::json>& events) {
  HoldIfAsked(board, HoldPoint::Transfer);
  const I2cResult result = Transfer(board, driver, transfer, events);
  const size_t size = transfer.Data == nullptr ? 0 : transfer.Size;
  const uint8_t answer = result.Answer.value_or(0);
  const std::span<const uint8_t> data = transfer.Write ? std::span<const uint8_t>(transfer.Data, size)
                                                       : std::span<const uint8_t>(&answer, result.Answer ? 1 : 0);
  // Refused transfers are captured too, including those stopped by a closed link.
  board.Capture.Add({board.Trace.Elapsed(), contract::ReceiverAddress, !transfer.Write, result.Ack, data});
  return result;
}

std::string DeliverRead(const CallAnswers& answers, std::optional<uint8_t> answer, uint8_t* data, size_t size) {
  if (!answers("delivered", answer.has_value()) || data == nullptr || size == 0) {
    return "";
  }
  // An answer can force delivery when the bus brought nothing; the byte is then 0 unless "data"
  // sets it.
  const uint8_t byte = answers("data", answer.value_or(0));
  data[0] = byte;
  return HexBytes(&byte, 1);
}

} // namespace sim
