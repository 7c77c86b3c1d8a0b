// The system and library facts on Windows. ntdll.dll and kernel32.dll are
// in every process already; version.dll is loaded from the system
// directory when first needed, never imported by name.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/bound_once.h"
#include "platform/system_facts.h"

namespace {

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW* info);
using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE process, BOOL* wow64);
using GetFileVersionInfoSizeWFunction = DWORD(WINAPI*)(const wchar_t* file, DWORD* handle);
using GetFileVersionInfoWFunction = BOOL(WINAPI*)(const wchar_t* file, DWORD handle, DWORD size, void* data);
using VerQueryValueWFunction = BOOL(WINAPI*)(const void* block, const wchar_t* subBlock, void** value, UINT* size);

// The signature of a VS_FIXEDFILEINFO.
constexpr DWORD FixedFileInfoSignature = 0xFEEF04BD;
// Counted in wide characters, not bytes, with the terminating null included: the longest path that
// fits has 1023.
constexpr DWORD WidePathSize = 1024;

// A version resource is a few kilobytes; a larger one is not read.
alignas(8) uint8_t VersionData[16384];

struct VersionEntries {
  GetFileVersionInfoSizeWFunction Size;
  GetFileVersionInfoWFunction Info;
  VerQueryValueWFunction Query;
};

VersionEntries BindVersionLibrary() {
  // Stays loaded for the rest of the run, since the table keeps pointers into it.
  const HMODULE library = LoadSystemLibrary("version.dll");
  return {GetProcAddressAs<GetFileVersionInfoSizeWFunction>(library, "GetFileVersionInfoSizeW"),
          GetProcAddressAs<GetFileVersionInfoWFunction>(library, "GetFileVersionInfoW"),
          GetProcAddressAs<VerQueryValueWFunction>(library, "VerQueryValueW")};
}

// Bound when the log first asks for a library's version.
BoundOnce<VersionEntries, BindVersionLibrary> Version;

// The fixed part of the library's version resource, or null.
const VS_FIXEDFILEINFO* FixedFileInfo(HMODULE module) {
  const VersionEntries& entries = Version.Get();
  if (entries.Size == nullptr || entries.Info == nullptr || entries.Query == nullptr) {
    return nullptr;
  }
  wchar_t path[WidePathSize];
  const DWORD length = GetModuleFileNameW(module, path, WidePathSize);
  // A path that does not fit is cut off and the returned length equals the buffer size, so 1023 is
  // a whole path and 1024 a truncated one, which could name another file.
  if (length == 0 || length >= WidePathSize) {
    return nullptr;
  }
  DWORD ignored = 0;
  const DWORD size = entries.Size(path, &ignored);
  // The size is compared with the buffer before anything is read into it. A library without a
  // version resource gives size 0 and ends here too.
  if (size == 0 || size > sizeof VersionData || !entries.Info(path, 0, size, VersionData)) {
    return nullptr;
  }
  void* fixed = nullptr;
  UINT fixedSize = 0;
  // The backslash asks for the root block, which holds the fixed part. The pointer that comes back
  // leads into VersionData, so the result lasts only until the next call reads another library's
  // resource; LibraryVersion formats it at once.
  if (!entries.Query(VersionData, L"\\", &fixed, &fixedSize) || fixed == nullptr ||
      fixedSize < sizeof(VS_FIXEDFILEINFO)) {
    return nullptr;
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return info->dwSignature == FixedFileInfoSignature ? info : nullptr;
}

} // namespace

void SystemVersion(char* text, size_t size) {
  const auto getVersion = GetProcAddressAs<RtlGetVersionFunction>(GetModuleHandleA("ntdll.dll"), "RtlGetVersion");
  OSVERSIONINFOW info{};
  // Has to be set before the call: the function tells from it which form of the structure it was
  // given.
  info.dwOSVersionInfoSize = sizeof info;
  if (getVersion == nullptr || getVersion(&info) != 0) {
    (void)std::snprintf(text, size, "Windows, version unknown");
    return;
  }
  (void)std::snprintf(text, size, "Windows %lu.%lu.%lu", info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
}

const char* Wow64State() {
  const auto isWow64 = GetProcAddressAs<IsWow64ProcessFunction>(GetModuleHandleA("kernel32.dll"), "IsWow64Process");
  BOOL wow64 = FALSE;
  // A missing entry or a failed call gives "unknown", so that "no" is said only when the system
  // has answered.
  if (isWow64 == nullptr || !isWow64(GetCurrentProcess(), &wow64)) {
    return "unknown";
  }
  return wow64 ? "yes" : "no";
}

void LibraryPath(HMODULE module, char* path, size_t size) {
  const DWORD length = GetModuleFileNameA(module, path, static_cast<DWORD>(size));
  // A truncated path is replaced as a whole, so the log never shows part of one as if it were
  // complete.
  if (length == 0 || length >= size) {
    (void)std::snprintf(path, size, "unknown");
  }
}

void LibraryVersion(HMODULE module, char* version, size_t size) {
  // Each half of the version packs two 16-bit numbers, the higher one first: 0x000A0001 in
  // dwFileVersionMS prints as "10.1", and dwFileVersionLS supplies the last two in the same way.
  const VS_FIXEDFILEINFO* info = FixedFileInfo(module);
  if (info == nullptr) {
    (void)std::snprintf(version, size, "none");
    return;
  }
  (void)std::snprintf(version, size, "%lu.%lu.%lu.%lu", info->dwFileVersionMS >> 16, info->dwFileVersionMS & 0xFFFF,
                      info->dwFileVersionLS >> 16, info->dwFileVersionLS & 0xFFFF);
}

void LastLoadError(char* text, size_t size) {
  // Read before anything else, because later calls may replace the thread's error code. For the
  // same reason the caller has to come here directly after the failed load.
  const DWORD error = GetLastError();
  // The number goes first, so it is there even when the system has no words for it. For error 126
  // the prefix "126: " is 5 characters long, and the words start at text + 5 with size - 5 left.
  const int prefix = std::snprintf(text, size, "%lu: ", error);
  // snprintf returns the length it needed, not what it wrote; at size or above there is no room
  // left for words, and the subtraction below would wrap around.
  if (prefix < 0 || static_cast<size_t>(prefix) >= size) {
    return;
  }
  char* words = text + prefix;
  // Inserts are ignored because no arguments are passed for placeholders such as %1. On failure
  // the length is 0, and the text ends after the prefix.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                      words, static_cast<DWORD>(size - static_cast<size_t>(prefix)), nullptr);
  // The system's message ends in a line break.
  size_t end = length;
  while (end > 0 && (words[end - 1] == '\r' || words[end - 1] == '\n' || words[end - 1] == ' ')) {
    --end;
  }
  // The length leaves out the terminating null, so this index stays inside the buffer even when
  // nothing was trimmed.
  words[end] = '\0';
}
