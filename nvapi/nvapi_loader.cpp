/*
 * Loads nvapi.dll at run time and looks up its functions by numeric id through the export
 * nvapi_QueryInterface. NvAPI_Initialize must succeed first; ResolveMember then fills
 * InterfaceTable as members are asked for. NvAPI_Unload and a failed initialise both go through
 * ReleaseLibrary, which returns the shared globals to their unloaded state.
 */
#include "nvapi/nvapi_loader.h"

#include "platform/diagnostic_log.h"
#include "platform/win32_api.h"

namespace nvapi {

// Built from the same list as MemberNames, so one index fits both.
InterfaceEntry InterfaceTable[MemberCount] = {
#define NVAPI_MEMBER_ENTRY(name, id, prototype) {nullptr, id, 0},
    NVAPI_MEMBERS(NVAPI_MEMBER_ENTRY)
#undef NVAPI_MEMBER_ENTRY
};

EnterHookFunction EnterHook;
ExitHookFunction ExitHook;

namespace {

using QueryInterfaceFunction = void* (*)(uint32_t id);
using DriverControlFunction = NvAPI_Status (*)();

HMODULE Library;
QueryInterfaceFunction QueryInterface;

// The members' names, for the diagnostic log.
constexpr const char* MemberNames[MemberCount] = {
#define NVAPI_MEMBER_NAME(name, id, prototype) #name,
    NVAPI_MEMBERS(NVAPI_MEMBER_NAME)
#undef NVAPI_MEMBER_NAME
};

void LogMissingInterface(uint32_t id, const char* name) {
  LogEvent("missing", {{"library", "nvapi.dll"}, {"interface", LogValue::Hex(id, 8)}, {"name", name}});
}

// QueryInterface must be set; callers check it first.
template <typename Function> Function Query(uint32_t id) {
  return reinterpret_cast<Function>(QueryInterface(id));
}

// Drops everything that points into the library, then frees it, so that
// nothing can call into a library that is gone.
void ReleaseLibrary() {
  QueryInterface = nullptr;
  for (InterfaceEntry& entry : InterfaceTable) {
    entry.Function = nullptr;
    entry.Tried = 0;
  }
  EnterHook = nullptr;
  ExitHook = nullptr;
  FreeLibrary(Library);
  Library = nullptr;
}

} // namespace

DriverFunction ResolveMember(size_t index, uint32_t id) {
  InterfaceEntry& entry = InterfaceTable[index];
  // Tried remembers a failed lookup, so a missing member is queried and logged once until
  // ReleaseLibrary resets it. A call before initialisation leaves Tried at 0, so the member can
  // still be found later.
  if (QueryInterface != nullptr && entry.Function == nullptr && entry.Tried == 0) {
    entry.Function = Query<DriverFunction>(id);
    entry.Tried = 1;
    if (entry.Function == nullptr) {
      LogMissingInterface(id, MemberNames[index]);
    }
  }
  return entry.Function;
}

} // namespace nvapi

using namespace nvapi;

NvAPI_Status NvAPI_Initialize() {
  // A repeated call keeps the loaded library but runs the driver's initialise again.
  if (Library == nullptr) {
    Library = LoadSystemLibrary("nvapi.dll");
    LogLibrary("nvapi.dll", Library);
    if (Library == nullptr) {
      return NVAPI_LIBRARY_NOT_FOUND;
    }
  }
  QueryInterface = GetProcAddressAs<QueryInterfaceFunction>(Library, "nvapi_QueryInterface");
  if (QueryInterface == nullptr) {
    LogEvent("missing", {{"library", "nvapi.dll"}, {"export", "nvapi_QueryInterface"}});
    ReleaseLibrary();
    return NVAPI_ERROR;
  }
  auto initialize = Query<DriverControlFunction>(NvInitializeId);
  if (initialize == nullptr) {
    LogMissingInterface(NvInitializeId, "initialise");
    ReleaseLibrary();
    return NVAPI_ERROR;
  }
  // The driver's own status is not passed on; the log keeps it.
  const NvAPI_Status initialised = initialize();
  if (initialised != NVAPI_OK) {
    LogEvent("call", {{"function", "driver initialise"}, {"status", initialised}});
    ReleaseLibrary();
    return NVAPI_ERROR;
  }
  EnterHook = Query<EnterHookFunction>(NvEnterHookId);
  ExitHook = Query<ExitHookFunction>(NvExitHookId);
  // The hooks are kept as a pair or not at all, so an enter never lacks its exit.
  if ((EnterHook == nullptr) != (ExitHook == nullptr)) {
    EnterHook = nullptr;
    ExitHook = nullptr;
  }
  return NVAPI_OK;
}

NvAPI_Status NvAPI_Unload() {
  if (Library == nullptr || QueryInterface == nullptr) {
    return NVAPI_API_NOT_INITIALIZED;
  }
  auto unload = Query<DriverControlFunction>(NvUnloadId);
  if (unload == nullptr) {
    return NVAPI_NO_IMPLEMENTATION;
  }
  // If the driver refuses, library and table stay as they are and resolved members remain
  // callable; only success leads to the release.
  if (unload() != NVAPI_OK) {
    return NVAPI_ERROR;
  }
  ReleaseLibrary();
  return NVAPI_OK;
}
