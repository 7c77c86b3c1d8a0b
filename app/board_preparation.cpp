#include "app/board_preparation.h"

#include <cstring>

#include "app/display_device_record.h"
#include "board/board_vendor.h"
#include "nvapi/nvapi_loader.h"
#include "platform/diagnostic_log.h"
#include "platform/win32_api.h"

namespace {

using EnumDisplayDevicesFunction = BOOL(WINAPI*)(const char* device, DWORD index, void* record, DWORD flags);

// Looked up once per process; the system library is never freed. (Not named
// EnumDisplayDevices: <windows.h> defines that name as a macro.)
EnumDisplayDevicesFunction EnumDisplayDevicesEntry;

// A machine has a handful of display devices; an enumeration that goes on
// past this many is broken, and the scan stops there.
constexpr int32_t MaxDisplayDevices = 256;

} // namespace

int32_t FindPrimaryAdapter() {
  if (EnumDisplayDevicesEntry == nullptr) {
    EnumDisplayDevicesEntry =
        GetProcAddressAs<EnumDisplayDevicesFunction>(LoadLibraryA("USER32"), "EnumDisplayDevicesA");
    if (EnumDisplayDevicesEntry == nullptr) {
      LogEvent("missing", {{"library", "USER32"}, {"export", "EnumDisplayDevicesA"}});
      return 0;
    }
  }
  int32_t primary = 0;
  DisplayDeviceRecord record;
  for (int32_t position = 0; position < MaxDisplayDevices; ++position) {
    std::memset(&record, 0, sizeof record);
    record.Size = sizeof record;
    if (!EnumDisplayDevicesEntry(nullptr, static_cast<DWORD>(position), &record, 0)) {
      break;
    }
    LogEvent("display", {{"device", position},
                         {"flags", LogValue::Hex(record.StateFlags, 8)},
                         {"string", LogValue::Field(record.DeviceString, sizeof record.DeviceString)}});
    if (record.StateFlags == PrimaryDesktopFlags) {
      primary = position;
    }
  }
  LogEvent("display", {{"primary", primary}});
  return primary;
}

void PrepareBoard() {
  PrimaryAdapterIndex = FindPrimaryAdapter();
  BoardVendor = DetectBoardVendor();
  LogEvent("board", {{"vendor", BoardVendorName(BoardVendor)}});
  if (BoardVendor == BoardVendorNvidia) {
    const NvAPI_Status initialised = NvAPI_Initialize();
    LogEvent("call", {{"function", "NvAPI_Initialize"}, {"status", initialised}});
    const NvAPI_Status enumerated = NvAPI_EnumPhysicalGPUs(PhysicalGpuHandles, &PhysicalGpuCount);
    LogEvent("call", {{"function", "NvAPI_EnumPhysicalGPUs"}, {"status", enumerated}, {"count", PhysicalGpuCount}});
  }
}
