// Test-only: starts a program and, when told to, raises a console control
// event in it as Windows does, on a thread of the program's own at
// kernelbase's CtrlRoutine with the event as its argument (1 Ctrl+Break,
// 2 close, 5 log-off, 6 shutdown). Wine raises neither Ctrl+Break nor these
// by itself: a SIGHUP ends a Wine process without calling any handler.
//
//   console_event.exe EVENT GO_FILE PROGRAM [ARGUMENT...]
//
// PROGRAM gets this process's standard handles, environment and current
// directory, and no console of its own. The event goes once GO_FILE exists,
// if PROGRAM still runs then; GO_FILE is then deleted, which tells whoever
// made it that the event's thread is under way in PROGRAM. Ends with PROGRAM's exit code; a failure of
// its own is told on standard error after "console_event: ", with exit
// code 125.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int OwnFailure = 125;
// How often the go file is looked for.
constexpr DWORD LookMilliseconds = 5;

int Fail(const char* what) {
  std::fprintf(stderr, "console_event: %s failed, error %lu\n", what, GetLastError());
  return OwnFailure;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "console_event: usage: console_event.exe EVENT GO_FILE PROGRAM [ARGUMENT...]\n");
    return OwnFailure;
  }
  const DWORD event = std::strtoul(argv[1], nullptr, 10);
  const char* goFile = argv[2];
  std::string commandLine;
  for (int i = 3; i < argc; ++i) {
    commandLine += (i > 3 ? " \"" : "\"") + std::string(argv[i]) + "\"";
  }

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION program = {};
  if (!CreateProcessA(argv[3], commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                      &program)) {
    return Fail("CreateProcess");
  }
  CloseHandle(program.hThread);

  while (WaitForSingleObject(program.hProcess, LookMilliseconds) == WAIT_TIMEOUT) {
    if (GetFileAttributesA(goFile) == INVALID_FILE_ATTRIBUTES) {
      continue;
    }
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine")));
    if (routine == nullptr) {
      return Fail("GetProcAddress(kernelbase.dll, CtrlRoutine)");
    }
    HANDLE thread = CreateRemoteThread(program.hProcess, nullptr, 0, routine,
                                       reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
    if (thread == nullptr) {
      return Fail("CreateRemoteThread");
    }
    CloseHandle(thread);
    if (!DeleteFileA(goFile)) {
      return Fail("DeleteFile of the go file");
    }
    WaitForSingleObject(program.hProcess, INFINITE);
  }
  DWORD exitCode = 0;
  if (!GetExitCodeProcess(program.hProcess, &exitCode)) {
    return Fail("GetExitCodeProcess");
  }
  return static_cast<int>(exitCode);
}
