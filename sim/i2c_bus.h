// The board's I2C bus as both drivers reach it: the receiver, reachable only
// while the board routes its link. The drivers hand a transaction on only
// once its record holds the receiver's address and the contract's values.
#pragma once

#include <cstddef>
#include <cstdint>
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

struct I2cOutcome {
  bool Acknowledged;
  // Bytes that reached the data buffer from a read: 1 when the receiver
  // answered, 0 when it did not, also for an acknowledged read that delivered
  // nothing. 0 for a write.
  size_t Delivered;
};

// Runs one transaction. What the bus and the receiver made of it is appended
// to events.
I2cOutcome RunI2cTransfer(Board& board, I2cDriver driver, const I2cTransfer& transfer,
                          std::vector<nlohmann::json>& events);

// Whether the register values route the receiver's link for that driver.
bool LinkOpen(const Board& board, I2cDriver driver);

} // namespace sim
