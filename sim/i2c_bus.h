// The board's I2C bus as both drivers reach it: the receiver, reachable only
// while the board routes its link. The drivers hand a transaction on only
// once its record holds the receiver's address and the contract's values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/board.h"

namespace sim {

enum class I2cDriver { Nvapi, Ati };

struct I2cTransfer {
  bool Write;
  uint8_t* Data; // null counts as no data
  size_t Size;
};

struct I2cResult {
  bool Ack;
  std::optional<uint8_t> Answer; // the byte an acknowledged read brought, when it had room for one
};

// Runs one transaction. A read's answer is not yet in the caller's buffer:
// DeliverRead puts it there. What the bus and the receiver made of it is
// appended to events.
I2cResult RunI2cTransfer(Board& board, I2cDriver driver, const I2cTransfer& transfer,
                         std::vector<nlohmann::json>& events);

// Hands a read's byte to the caller's buffer as the call's answers say
// ("delivered", natural: when the bus brought one; "data", natural: that
// byte). Returns the trace's "data": the byte delivered, "" when none.
std::string DeliverRead(const CallAnswers& answers, std::optional<uint8_t> answer, uint8_t* data, size_t size);

// Whether the register values route the receiver's link for that driver.
bool LinkOpen(const Board& board, I2cDriver driver);

} // namespace sim
