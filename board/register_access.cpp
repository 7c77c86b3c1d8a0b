#include "board/register_access.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "board/board_vendor.h"
#include "platform/diagnostic_log.h"

RegisterAccess Kav;

namespace {

constexpr char LibraryFileName[] = "\\KAV.DLL";
constexpr DWORD PathBufferSize = 128;

// A handle of all ones is the system's invalid handle and counts as none.
// NOLINTNEXTLINE(performance-no-int-to-ptr): all ones by the system's definition, only ever compared
const HMODULE InvalidHandle = reinterpret_cast<HMODULE>(~uintptr_t{0});

// The library's own order of initialisation binds these three first.
constexpr std::string_view BoundFirst[] = {"DefinePort", "FindVGAChip", "GetMapAddress"};

constexpr bool IsBoundFirst(std::string_view name) {
  for (std::string_view first : BoundFirst) {
    if (first == name) {
      return true;
    }
  }
  return false;
}

// Only the board's own chip is looked for: a machine may also hold another
// vendor's (an AMD processor's integrated graphics beside an NVIDIA board, an
// NVIDIA chip without its driver beside an AMD board), whose registers are
// not the receiver's link and must never be written. 0 without a supported
// board.
uint32_t OwnChipVendorId() {
  switch (BoardVendor) {
  case BoardVendorNvidia:
    return NvidiaVendorId;
  case BoardVendorAmd:
    return AmdVendorId;
  default:
    return 0;
  }
}

void ReleaseAtExit() {
  Kav.Release();
}

} // namespace

RegisterAccess::RegisterAccess() {
  // It fails only past 32 registrations, and this is the product's one; the
  // library goes with the process all the same.
  (void)std::atexit(ReleaseAtExit);
}

bool RegisterAccess::HoldsLibrary() const {
  return LibraryHandle != nullptr && LibraryHandle != InvalidHandle;
}

int32_t RegisterAccess::Load() {
  Release();

  char path[PathBufferSize];
  DWORD length = GetCurrentDirectoryA(PathBufferSize, path);
  if (length == 0 || length + sizeof LibraryFileName > PathBufferSize) {
    LogEvent("library",
             {{"name", "KAV.DLL"}, {"loaded", false}, {"reason", "the current directory's path is too long"}});
    return 0;
  }
  std::memcpy(path + length, LibraryFileName, sizeof LibraryFileName);

  LibraryHandle = LoadLibraryA(path);
  LogLibrary("KAV.DLL", HoldsLibrary() ? LibraryHandle : nullptr);
  if (!HoldsLibrary()) {
    return 0;
  }
  BindEntries();
  if (FindVGAChip == nullptr || GetVGAMMIOAddress == nullptr || GetDWORDVGAMMIOData == nullptr ||
      WriteDWORDVGAMMIOData == nullptr) {
    Release();
    return 0;
  }
  return 1;
}

void RegisterAccess::BindEntries() {
  DefinePort = GetProcAddressAs<KavUncalledFunction>(LibraryHandle, "DefinePort");
  FindVGAChip = GetProcAddressAs<FindVGAChipFunction>(LibraryHandle, "FindVGAChip");
  GetMapAddress = GetProcAddressAs<KavUncalledFunction>(LibraryHandle, "GetMapAddress");
  // NOLINTBEGIN(bugprone-macro-parentheses): name is always an export's name, never an expression
#define KAV_BIND_ENTRY(name, type)                                                                                     \
  if constexpr (!IsBoundFirst(#name)) {                                                                                \
    name = GetProcAddressAs<type>(LibraryHandle, #name);                                                               \
  }
  KAV_EXPORTS(KAV_BIND_ENTRY)
#undef KAV_BIND_ENTRY
#define KAV_LOG_MISSING(name, type)                                                                                    \
  if (name == nullptr) {                                                                                               \
    LogEvent("missing", {{"library", "KAV.DLL"}, {"export", #name}});                                                  \
  }
  KAV_EXPORTS(KAV_LOG_MISSING)
#undef KAV_LOG_MISSING
  // NOLINTEND(bugprone-macro-parentheses)
}

void RegisterAccess::ClearEntries() {
#define KAV_CLEAR_ENTRY(name, type) name = nullptr;
  KAV_EXPORTS(KAV_CLEAR_ENTRY)
#undef KAV_CLEAR_ENTRY
}

int32_t RegisterAccess::DetectChip() {
  if (!HoldsLibrary()) {
    return ChipCount;
  }
  const uint32_t vendorId = OwnChipVendorId();
  ChipCount = vendorId == 0 ? 0 : FindVGAChip(vendorId, ChipInfo, ChipInfoSize);
  LogEvent("chip", {{"vendor", LogValue::Hex(vendorId, 4)}, {"count", ChipCount}});
  // A negative count is the library's error, not a chip: mapping and writing
  // the registers of a chip never found would reach whatever lies there.
  if (ChipCount < 0) {
    ChipCount = 0;
  }
  return ChipCount;
}

void RegisterAccess::Release() {
  if (HoldsLibrary()) {
    FreeLibrary(LibraryHandle);
  }
  LibraryHandle = nullptr;
  ClearEntries();
}
