// Test-only: opens a named mutex that another program made and keeps it
// open, so that the mutex outlives that program. When its owner then ends
// without releasing it, the mutex is abandoned, and the next program to wait
// for it is told so (WAIT_ABANDONED).
//
//   mutex_keeper.exe NAME OPENED_FILE DONE_FILE
//
// Opens the mutex NAME for waiting, makes OPENED_FILE and keeps the mutex
// open until DONE_FILE exists (at once when it exists already); then ends
// with 0. With no mutex of that name it ends at once with 2; a failure of its
// own is told on standard error after "mutex_keeper: ", with exit code 125.
#include <windows.h>

#include <cstdio>

namespace {

constexpr int NoSuchMutex = 2;
constexpr int OwnFailure = 125;
// How often the done file is looked for.
constexpr DWORD LookMilliseconds = 5;

int Fail(const char* what) {
  std::fprintf(stderr, "mutex_keeper: %s failed, error %lu\n", what, GetLastError());
  return OwnFailure;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "mutex_keeper: usage: mutex_keeper.exe NAME OPENED_FILE DONE_FILE\n");
    return OwnFailure;
  }
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, argv[1]);
  if (mutex == nullptr) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? NoSuchMutex : Fail("OpenMutexA");
  }
  HANDLE opened = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    return Fail("CreateFile of the opened file");
  }
  CloseHandle(opened);
  while (GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES) {
    Sleep(LookMilliseconds);
  }
  CloseHandle(mutex);
  return 0;
}
