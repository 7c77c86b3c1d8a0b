// The outside libraries' binary contract as the simulated board reads it:
// interface IDs, record layouts and the values of their fixed fields. This
// file is the board's own statement of that contract, complete in itself and
// never taken from the tool's headers (the test sim.own_contract checks that
// nothing under sim/ includes them), so that a misreading shared by the tool
// and the board cannot pass both. The
// export names are the stand-ins' own function names (sim/standin_*.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim::contract {

// Addresses are 32 bits wide on the product target, 64 bits on a 64-bit host.
inline constexpr bool Target32 = sizeof(void*) == 4;
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8);

// The receiver's device address in both I2C records: its 7-bit bus address
// 0x11 shifted left by one.
inline constexpr uint32_t ReceiverAddress = 0x22;
// Bytes of a packet write and of a read (version or checksum).
inline constexpr uint32_t PacketBytes = 10;
inline constexpr uint32_t ReadBytes = 1;

// --- nvapi.dll: nvapi_QueryInterface(id) ----------------------------------

inline constexpr uint32_t NvInitializeId = 0x0150E828;
inline constexpr uint32_t NvUnloadId = 0xD22BDD7E;
inline constexpr uint32_t NvEnterHookId = 0x33C7358C;
inline constexpr uint32_t NvExitHookId = 0x593E8644;
inline constexpr uint32_t NvEnumPhysicalGpusId = 0xE5AC921F;
inline constexpr uint32_t NvI2cReadId = 0x2FDE12C5;
inline constexpr uint32_t NvI2cWriteId = 0xE812EB07;
inline constexpr uint32_t NvI2cReadExId = 0x4D7B0709;
inline constexpr uint32_t NvI2cWriteExId = 0x283AC65A;
inline constexpr uint32_t NvInterfaceVersionId = 0x01053FA5;
// NvAPI_GetInterfaceVersionString's argument: a short string of 64 bytes.
inline constexpr size_t NvShortStringSize = 64;

using NvStatus = int32_t;
using NvGpu = void*;
// An argument word: a handle, an address or an integer.
using NvWord = uintptr_t;
inline constexpr size_t NvHandleSlots = 64;

// NV_I2C_INFO, version 1.
struct NvI2cInfo {
  uint32_t version;
  uint32_t displayMask;
  uint8_t isDdcPort;
  uint8_t deviceAddress;
  uint8_t* regAddress;
  uint32_t regAddressSize;
  uint8_t* data;
  uint32_t size;
  uint32_t speed;
};

// The version word: the record's size in the low half, structure version 1
// in the high half, on each target.
inline constexpr uint32_t NvI2cInfoVersion = Target32 ? 0x10020 : 0x10030;
inline constexpr uint32_t NvI2cSpeed = 45;
inline constexpr uint32_t NvI2cExtension = 1;

static_assert(sizeof(NvI2cInfo) == (Target32 ? 32 : 48));
static_assert(offsetof(NvI2cInfo, displayMask) == 4);
static_assert(offsetof(NvI2cInfo, isDdcPort) == 8);
static_assert(offsetof(NvI2cInfo, deviceAddress) == 9);
static_assert(offsetof(NvI2cInfo, regAddress) == (Target32 ? 12 : 16));
static_assert(offsetof(NvI2cInfo, regAddressSize) == (Target32 ? 16 : 24));
static_assert(offsetof(NvI2cInfo, data) == (Target32 ? 20 : 32));
static_assert(offsetof(NvI2cInfo, size) == (Target32 ? 24 : 40));
static_assert(offsetof(NvI2cInfo, speed) == (Target32 ? 28 : 44));

// Records two members take by value.
struct NvRecord12 {
  uint32_t Words[3];
};
struct NvRecord516 {
  uint8_t Bytes[516];
};

// The members the tool carries besides the ones above: (name, interface ID,
// prototype). The driver offers each; its function records its arguments.
#define SIM_NVAPI_GENERIC_MEMBERS(X)                                                                                   \
  X(NvAPI_Interface239C4545, 0x239C4545, NvStatus())                                                                   \
  X(NvAPI_Interface2EC50C2B, 0x2EC50C2B, NvStatus())                                                                   \
  X(NvAPI_GetErrorMessage, 0x6C2D048C, NvStatus(NvStatus, NvWord))                                                     \
  X(NvAPI_Interface0B3827C8, 0x0B3827C8,                                                                               \
    NvStatus(NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord))                                  \
  X(NvAPI_Interface5B803DAF, 0x5B803DAF,                                                                               \
    NvStatus(NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord))                          \
  X(NvAPI_Interface6A16D3A0, 0x6A16D3A0,                                                                               \
    NvStatus(NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord))                  \
  X(NvAPI_InterfaceBB939EE5, 0xBB939EE5,                                                                               \
    NvStatus(NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord, NvWord))  \
  X(NvAPI_InterfaceAFC4833E, 0xAFC4833E, NvStatus(NvWord, NvWord, NvWord, NvWord, NvRecord12, NvWord, NvWord, NvWord)) \
  X(NvAPI_InterfaceFA0B9A59, 0xFA0B9A59, NvStatus(NvRecord516, NvWord))                                                \
  X(NvAPI_Interface584CB0B6, 0x584CB0B6, NvStatus(NvRecord516, NvWord))

// --- atipdlxx.dll ---------------------------------------------------------

// AtiI2CRequest: seven 32-bit fields, then the data address.
struct AtiI2cRequest {
  int32_t Size;
  int32_t Line;
  int32_t DeviceAddress;
  int32_t Offset;
  int32_t Direction;
  int32_t Speed;
  int32_t DataSize;
  uint8_t* Data;
};

// The size word: the record's own size on each target.
inline constexpr int32_t AtiI2cRequestSize = Target32 ? 32 : 40;
inline constexpr int32_t AtiI2cLine = 1;
inline constexpr int32_t AtiI2cOffset = 0;
inline constexpr int32_t AtiI2cSpeed = 10;
inline constexpr int32_t AtiDirectionWrite = 2;
inline constexpr int32_t AtiDirectionRead = 1;
// The first argument of ATIDL_WriteAndReadI2CEx.
inline constexpr int32_t AtiI2cFirstArgument = 0;

static_assert(sizeof(AtiI2cRequest) == AtiI2cRequestSize);
static_assert(offsetof(AtiI2cRequest, DataSize) == 24);
static_assert(offsetof(AtiI2cRequest, Data) == (Target32 ? 28 : 32));

// The record ATIDL_GetMVPUStatus fills: four per-GPU entries of 12 bytes.
struct AtiGpuEntry {
  uint8_t Bytes[12];
};
struct AtiMvpuStatus {
  int32_t Size;
  uint32_t GpuCount;
  uint32_t Reserved;
  AtiGpuEntry GpuEntries[4];
};
static_assert(sizeof(AtiMvpuStatus) == 60);

// The record ATIDL_EnumPhysicalAdapters fills: a size word, then the
// adapter's description, whose address the I2C entry takes.
struct AtiPhysicalAdapter {
  int32_t Size;
  uint8_t Description[76];
};
static_assert(sizeof(AtiPhysicalAdapter) == 80);

// --- USER32: EnumDisplayDevicesA -------------------------------------------

// The leading part of DISPLAY_DEVICEA that the tool hands over.
struct DisplayDevice {
  uint32_t Size;
  char DeviceName[32];
  char DeviceString[128];
  uint32_t StateFlags;
};
inline constexpr uint32_t DisplayDeviceSize = 168;
static_assert(sizeof(DisplayDevice) == DisplayDeviceSize);
static_assert(offsetof(DisplayDevice, StateFlags) == 164);

// --- KAV.DLL ---------------------------------------------------------------

// The trailing argument of GetVGAMMIOAddress and of the two register entries.
inline constexpr uint32_t KavTrailingArgument = 0;
// The PCI vendor IDs FindVGAChip is asked for: a board's own graphics chip.
inline constexpr uint32_t NvidiaVendorId = 0x10DE;
inline constexpr uint32_t AmdVendorId = 0x1002;

} // namespace sim::contract
