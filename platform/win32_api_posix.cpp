// POSIX stand-ins for the Windows services the product uses.
#include "platform/win32_api.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

// This layer runs the tool on the simulated board only. A scenario may have
// the board keep a simulated clock: a pause then moves the board's clock on
// by its length (its trace shows it) instead of waiting. The board's library
// offers SimClockSleep once a stand-in has brought it into the process;
// without it, or on the board's real clock, a pause is slept.
bool BoardTookPause(DWORD milliseconds) {
  void* board = dlopen("libsimboard.so", RTLD_LAZY | RTLD_NOLOAD);
  if (board == nullptr) {
    return false;
  }
  using ClockSleep = int (*)(uint32_t);
  const auto clockSleep = reinterpret_cast<ClockSleep>(dlsym(board, "SimClockSleep"));
  const bool taken = clockSleep != nullptr && clockSleep(milliseconds) != 0;
  dlclose(board);
  return taken;
}

} // namespace

HMODULE LoadLibraryA(const char* fileName) {
  // Windows separators become POSIX ones; the name is otherwise passed as it
  // is, so a bare name is found through the dynamic loader's search path.
  char path[4096];
  size_t length = std::strlen(fileName);
  if (length >= sizeof path) {
    return nullptr;
  }
  for (size_t i = 0; i <= length; ++i) {
    path[i] = fileName[i] == '\\' ? '/' : fileName[i];
  }
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

HMODULE LoadSystemLibrary(const char* name) {
  return LoadLibraryA(name);
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  if (module == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(dlsym(module, procName));
}

BOOL FreeLibrary(HMODULE module) {
  return module != nullptr && dlclose(module) == 0;
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer) {
  // Win32 contract: the length without the NUL when it fits, otherwise the
  // size needed including the NUL, 0 on failure.
  char path[4096];
  if (getcwd(path, sizeof path) == nullptr) {
    return 0;
  }
  DWORD length = static_cast<DWORD>(std::strlen(path));
  if (length + 1 > bufferLength) {
    return length + 1;
  }
  std::memcpy(buffer, path, length + 1);
  return length;
}

void Sleep(DWORD milliseconds) {
  if (BoardTookPause(milliseconds)) {
    return;
  }
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

uint64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}
