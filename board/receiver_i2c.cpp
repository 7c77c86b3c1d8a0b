/*
 * Carries one I2C transaction to the driver BoardVendor names and folds that driver's status into
 * 1 or 0. ReceiverRead and ReceiverWrite differ only in the Direction record and the NVAPI
 * functions they hand to Transfer, which picks the NVIDIA or the AMD path; each path uses its own
 * record and leaves the other's alone. Board detection has to run first, because both paths
 * address entry 0 of the tables it leaves behind.
 */
#include "board/receiver_i2c.h"

#include <cstdio>

#include "board/ati_driver.h"
#include "board/board_vendor.h"
#include "nvapi/nvapi_loader.h"
#include "platform/diagnostic_log.h"

namespace {

// What a transaction is called in the log, and the line an AMD board prints
// when it fails.
struct Direction {
  bool Write;
  const char* Plain;    // NVAPI's plain function
  const char* Extended; // NVAPI's extended function
  const char* AtiFailLine;
};

constexpr Direction Read{false, "NvAPI_I2CRead", "NvAPI_I2CReadEx", "ATI API Read I2C  fail\n"};
constexpr Direction Write{true, "NvAPI_I2CWrite", "NvAPI_I2CWriteEx", "ATI API Write I2C  fail\n"};

// A read with its status and the byte the buffer holds afterwards; a write
// only when it failed (an update makes thousands).
void LogTransfer(const Direction& direction, const char* function, int32_t status, const uint8_t* data) {
  if (direction.Write) {
    if (status != 0) {
      LogEvent("write", {{"function", function}, {"status", status}});
    }
    return;
  }
  LogEvent("read", {{"function", function},
                    {"status", status},
                    {"byte", data == nullptr ? LogValue("none") : LogValue::Byte(data[0])}});
}

// The function types are template parameters so that reads and writes share this body. The
// caller's record needs its address, data, size and speed filled in beforehand; the version and
// port fields are completed here.
template <typename Plain, typename Extended>
int32_t NvidiaTransfer(const Direction& direction, const Plain& plain, const Extended& extended, int32_t type,
                       NV_I2C_INFO* info, uint32_t* extension) {
  info->version = NvI2cInfoVersion;
  NvAPI_Status status;
  const char* function;
  if (type == 0 || type == 1) {
    info->isDdcPort = 0;
    status = plain(PhysicalGpuHandles[0], info);
    function = direction.Plain;
  } else if (type == 2 || type == 3) {
    info->isDdcPort = 0;
    info->displayMask = 0;
    *extension = 1;
    // The extension word is set again before each extended call, so a value left in it by an
    // earlier call does not matter.
    status = extended(PhysicalGpuHandles[0], info, extension);
    function = direction.Extended;
  } else {
    // A type outside 0 to 3, such as 4, fails with no driver call and no log entry.
    return 0;
  }
  LogTransfer(direction, function, status, info->data);
  return status == NVAPI_OK ? 1 : 0;
}

int32_t AmdTransfer(const Direction& direction, AtiI2CRequest* request) {
  // A driver library without its I2C entry fails like a failing transaction.
  if (AtiEntryPoints.ATIDL_WriteAndReadI2CEx == nullptr) {
    // The entry "called: false" tells this case apart in the log from a driver that was called and
    // returned an error.
    LogEvent(direction.Write ? "write" : "read",
             {{"function", "ATIDL_WriteAndReadI2CEx"}, {"called", false}, {"reason", "not exported"}});
    std::printf("%s", direction.AtiFailLine);
    return 0;
  }
  const int32_t status = AtiEntryPoints.ATIDL_WriteAndReadI2CEx(0, request, PhysicalAdapterTable[0].Description);
  LogTransfer(direction, "ATIDL_WriteAndReadI2CEx", status, request->Data);
  if (status != 0) {
    std::printf("%s", direction.AtiFailLine);
    return 0;
  }
  return 1;
}

template <typename Plain, typename Extended>
int32_t Transfer(const Direction& direction, const Plain& plain, const Extended& extended, int32_t type,
                 NV_I2C_INFO* info, uint32_t* extension, AtiI2CRequest* request) {
  switch (BoardVendor) {
  case BoardVendorNvidia:
    return NvidiaTransfer(direction, plain, extended, type, info, extension);
  case BoardVendorAmd:
    return AmdTransfer(direction, request);
  // Without a supported board the transaction fails silently: nothing is called, logged or
  // printed.
  default:
    return 0;
  }
}

} // namespace

int32_t ReceiverRead(int32_t type, NV_I2C_INFO* info, uint32_t* extension, AtiI2CRequest* request) {
  return Transfer(Read, NvAPI_I2CRead, NvAPI_I2CReadEx, type, info, extension, request);
}

int32_t ReceiverWrite(int32_t type, NV_I2C_INFO* info, uint32_t* extension, AtiI2CRequest* request) {
  return Transfer(Write, NvAPI_I2CWrite, NvAPI_I2CWriteEx, type, info, extension, request);
}
