// The records NVAPI's members take: NV_I2C_INFO (version 1), laid out for
// the driver's own ABI: 32 bytes on the 32-bit product target, wider
// pointers in a 64-bit build.
#pragma once

#include <cstddef>
#include <cstdint>

// NVAPI's I2C record, version 1.
struct NV_I2C_INFO {
  uint32_t version;      // size | 1 << 16
  uint32_t displayMask;  // 0 for the extended calls
  uint8_t isDdcPort;     // 0: not the display's DDC port
  uint8_t deviceAddress; // 7-bit bus address shifted left by one
  uint8_t* regAddress;   // always set, although regAddressSize is 0
  uint32_t regAddressSize;
  uint8_t* data;
  uint32_t size;
  uint32_t speed;
};

// The version word of NV_I2C_INFO: the record's size in the low 16 bits and
// the structure version 1 in the high 16 bits (0x10020 on the 32-bit target).
inline constexpr uint32_t NvI2cInfoVersion = static_cast<uint32_t>(sizeof(NV_I2C_INFO)) | 1u << 16;

// The layout the drivers expect from a 32-bit process.
inline constexpr bool Is32BitTarget = sizeof(void*) == 4;
static_assert(!Is32BitTarget || sizeof(NV_I2C_INFO) == 32);
static_assert(!Is32BitTarget || NvI2cInfoVersion == 0x10020);
static_assert(offsetof(NV_I2C_INFO, version) == 0);
static_assert(offsetof(NV_I2C_INFO, displayMask) == 4);
static_assert(offsetof(NV_I2C_INFO, isDdcPort) == 8);
static_assert(offsetof(NV_I2C_INFO, deviceAddress) == 9);
static_assert(offsetof(NV_I2C_INFO, regAddress) == 12 || !Is32BitTarget);
static_assert(offsetof(NV_I2C_INFO, regAddressSize) == 16 || !Is32BitTarget);
static_assert(offsetof(NV_I2C_INFO, data) == 20 || !Is32BitTarget);
static_assert(offsetof(NV_I2C_INFO, size) == 24 || !Is32BitTarget);
static_assert(offsetof(NV_I2C_INFO, speed) == 28 || !Is32BitTarget);
