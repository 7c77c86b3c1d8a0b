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
