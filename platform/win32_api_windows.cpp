// Windows services the product needs beyond <windows.h>.
#include "platform/win32_api.h"

#include <cstring>

HMODULE LoadSystemLibrary(const char* name) {
  char path[MAX_PATH];
  // The length without the NUL when it fits, else the size needed, 0 on
  // failure: anything but a fit gives no path at all, never a cut one.
  const UINT directoryLength = GetSystemDirectoryA(path, sizeof path);
  const size_t nameLength = std::strlen(name);
  if (directoryLength == 0 || directoryLength + 1 + nameLength >= sizeof path) {
    return nullptr;
  }
  path[directoryLength] = '\\';
  std::memcpy(path + directoryLength + 1, name, nameLength + 1);
  // The libraries the driver library imports are looked for in its own
  // directory first, too, not in the executable's.
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

uint64_t MonotonicMilliseconds() {
  // Both calls always succeed on Windows XP and later.
  LARGE_INTEGER frequency;
  LARGE_INTEGER count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  const auto ticks = static_cast<uint64_t>(count.QuadPart);
  const auto perSecond = static_cast<uint64_t>(frequency.QuadPart);
  // In two steps, so that ticks * 1000 cannot overflow however long the
  // system has run.
  return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}
