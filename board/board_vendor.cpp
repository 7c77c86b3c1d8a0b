/*
 * Decides which driver the board answers to and leaves behind the handles, entry points and
 * adapter table that later calls need. NVIDIA is tried first; the AMD library is loaded only when
 * NVAPI does not initialise, enumerate and report a GPU. PrimaryAdapterIndex must be set before
 * DetectBoardVendor, since the AMD queries pass it on. The vendor is returned, and storing it in
 * BoardVendor is left to the caller.
 */
#include "board/board_vendor.h"

#include "board/ati_driver.h"
#include "nvapi/nvapi_loader.h"
#include "platform/diagnostic_log.h"

int32_t PrimaryAdapterIndex;
int32_t BoardVendor;
NvPhysicalGpuHandle PhysicalGpuHandles[MaxPhysicalGpus];
uint32_t PhysicalGpuCount;

HMODULE AtiLibrary;
AtiEntryPointSet AtiEntryPoints;
PhysicalAdapterRecord PhysicalAdapterTable[4];

namespace {

constexpr uint32_t MaxOdQueries = 4;
constexpr int32_t PhysicalAdapterQueries = 4;
// NVAPI's short string: 64 characters, terminated when shorter.
constexpr size_t InterfaceVersionSize = 64;

// The driver's interface version names its branch; asked for the log alone.
void LogInterfaceVersion() {
  if (!DiagnosticLogOn()) {
    return;
  }
  char version[InterfaceVersionSize] = {};
  const NvAPI_Status status = NvAPI_GetInterfaceVersionString(version);
  LogEvent("call", {{"function", "NvAPI_GetInterfaceVersionString"},
                    {"status", status},
                    {"version", LogValue::Field(version, sizeof version)}});
}

bool NvidiaGpuPresent() {
  const NvAPI_Status initialised = NvAPI_Initialize();
  LogEvent("call", {{"function", "NvAPI_Initialize"}, {"status", initialised}});
  if (initialised != NVAPI_OK) {
    return false;
  }
  const NvAPI_Status enumerated = NvAPI_EnumPhysicalGPUs(PhysicalGpuHandles, &PhysicalGpuCount);
  LogEvent("call", {{"function", "NvAPI_EnumPhysicalGPUs"}, {"status", enumerated}, {"count", PhysicalGpuCount}});
  LogInterfaceVersion();
  // Success with a count of 0 is not enough: detection then goes on to the AMD library.
  return enumerated == NVAPI_OK && PhysicalGpuCount != 0;
}

void BindAtiEntryPoints() {
// A missing export is logged and binding goes on; DetectBoardVendor decides afterwards which ones
// it cannot do without.
#define ATI_BIND_ENTRY(name, type)                                                                                     \
  AtiEntryPoints.name = GetProcAddressAs<type>(AtiLibrary, #name);                                                     \
  if (AtiEntryPoints.name == nullptr) {                                                                                \
    LogEvent("missing", {{"library", "atipdlxx.dll"}, {"export", #name}});                                             \
  }
  ATI_EXPORTS(ATI_BIND_ENTRY)
#undef ATI_BIND_ENTRY
}

void QueryOdParameters() {
  MvpuStatus mvpu{};
  mvpu.Size = sizeof(MvpuStatus);
  const int32_t mvpuStatus = AtiEntryPoints.ATIDL_GetMVPUStatus(PrimaryAdapterIndex, &mvpu, nullptr);
  if (mvpuStatus != 0) {
    // After a failed status call one GPU is still queried, with a null entry.
    mvpu.GpuCount = 1;
  }
  const uint32_t gpuCount = mvpu.GpuCount;
  LogEvent("call", {{"function", "ATIDL_GetMVPUStatus"},
                    {"adapter", PrimaryAdapterIndex},
                    {"status", mvpuStatus},
                    {"gpus", gpuCount}});
  OdParameters parameters[MaxOdQueries]{};
  // The second bound protects the four-element arrays from a larger count: with 2 GPUs entries 0
  // and 1 are queried, with 6 the loop ends after entry 3.
  for (uint32_t i = 0; i < gpuCount && i < MaxOdQueries; ++i) {
    parameters[i].Size = sizeof(OdParameters);
    void* gpuEntry = gpuCount > 1 ? &mvpu.GpuEntries[i] : nullptr;
    const int32_t status = AtiEntryPoints.ATIDL_GetODParameters(PrimaryAdapterIndex, &parameters[i], gpuEntry);
    LogEvent("call", {{"function", "ATIDL_GetODParameters"}, {"gpu", i}, {"status", status}});
    if (status != 0) {
      break;
    }
  }
}

void EnumeratePhysicalAdapters() {
  if (AtiEntryPoints.ATIDL_EnumPhysicalAdapters == nullptr) {
    return;
  }
  for (int32_t i = 0; i < PhysicalAdapterQueries; ++i) {
    PhysicalAdapterTable[i].Size = sizeof(PhysicalAdapterRecord);
    const int32_t status = AtiEntryPoints.ATIDL_EnumPhysicalAdapters(PrimaryAdapterIndex, i, &PhysicalAdapterTable[i]);
    LogEvent("call", {{"function", "ATIDL_EnumPhysicalAdapters"}, {"number", i}, {"status", status}});
  }
}

} // namespace

int32_t DetectBoardVendor() {
  if (NvidiaGpuPresent()) {
    return BoardVendorNvidia;
  }

  if (AtiLibrary != nullptr) {
    FreeLibrary(AtiLibrary);
  }
  // Old pointers would lead into the library just freed, and the return after a failed load comes
  // before any binding.
  AtiEntryPoints = {};
  AtiLibrary = LoadSystemLibrary("atipdlxx.dll");
  LogLibrary("atipdlxx.dll", AtiLibrary);
  if (AtiLibrary == nullptr) {
    return BoardVendorNone;
  }
  BindAtiEntryPoints();
  // QueryOdParameters calls the first two unchecked, so this test must stay ahead of it.
  // ATIDL_EnumPhysicalAdapters is not required here, as EnumeratePhysicalAdapters checks it and
  // leaves the table alone without it.
  if (AtiEntryPoints.ATIDL_GetMVPUStatus == nullptr || AtiEntryPoints.ATIDL_GetODParameters == nullptr ||
      AtiEntryPoints.ATIDL_SetODPerformanceLevels == nullptr) {
    return BoardVendorNone;
  }

  QueryOdParameters();
  EnumeratePhysicalAdapters();
  return BoardVendorAmd;
}

const char* BoardVendorName(int32_t vendor) {
  switch (vendor) {
  case BoardVendorNvidia:
    return "NVIDIA";
  case BoardVendorAmd:
    return "AMD";
  default:
    return "none";
  }
}
