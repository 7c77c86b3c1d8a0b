// The two I2C request records handed to the board drivers: NVAPI's
// NV_I2C_INFO (version 1, nvapi/nvapi_records.h) and the AMD driver's
// AtiI2CRequest. Both are laid out for the driver's own ABI: 32 bytes each
// on the 32-bit product target, wider pointers in a 64-bit build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nvapi/nvapi_records.h"

// The AMD driver's I2C request: seven 32-bit fields and the data pointer.
struct AtiI2CRequest {
  int32_t Size;          // sizeof(AtiI2CRequest)
  int32_t Line;          // fixed 1
  int32_t DeviceAddress; // 0x22
  int32_t Offset;        // fixed 0
  int32_t Direction;     // 2 write, 1 read
  int32_t Speed;         // fixed 10
  int32_t DataSize;
  uint8_t* Data;
};

inline constexpr int32_t AtiDirectionWrite = 2;
inline constexpr int32_t AtiDirectionRead = 1;

static_assert(offsetof(AtiI2CRequest, DataSize) == 24);
static_assert(offsetof(AtiI2CRequest, Data) == 28 || !Is32BitTarget);
static_assert(!Is32BitTarget || sizeof(AtiI2CRequest) == 32);
