// Test-only: starts a program and, when told to, raises a console control
// event in it as Windows does, on a thread of the program's own at
// kernelbase's CtrlRoutine with the event as its argument (1 Ctrl+Break,
// 2 close, 5 log-off, 6 shutdown). Wine raises neither Ctrl+Break nor these
// by itself: a SIGHUP ends a Wine process without calling any handler.
// Event 22, WM_ENDSESSION's number, is no console event: the session ends
// all the same (the person chose to shut down anyway), and each top-level
// window of the program gets WM_ENDSESSION with TRUE, as Windows sends it
// then. Wine's wineboot sends it only to programs that did not refuse.
//
//   console_event.exe EVENT GO_FILE PROGRAM [ARGUMENT...]
//
// PROGRAM gets this process's standard handles, environment and current
// directory, and no console of its own. The event goes once GO_FILE exists,
// if PROGRAM still runs then; GO_FILE is then deleted, which tells whoever
// made it that the event's thread is under way in PROGRAM (or the message
// on its way to its windows: a window may answer only once PROGRAM has done
// what the test holds it from). Ends with PROGRAM's exit code; a failure of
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

// The top-level windows of one process.
struct ProcessWindows {
  DWORD process;
  int count;
};

BOOL CALLBACK EndSessionOf(HWND window, LPARAM windows) {
  auto* of = reinterpret_cast<ProcessWindows*>(windows);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // Sent without waiting for the answer.
  if (process == of->process && SendNotifyMessageW(window, WM_ENDSESSION, TRUE, 0)) {
    ++of->count;
  }
  return TRUE;
}

// Starts what event stands for in program; false when it cannot.
bool Raise(DWORD event, HANDLE program) {
  if (event == WM_ENDSESSION) {
    ProcessWindows windows{GetProcessId(program), 0};
    EnumWindows(EndSessionOf, reinterpret_cast<LPARAM>(&windows));
    if (windows.count == 0) {
      std::fprintf(stderr, "console_event: the program has no window to end the session of\n");
      return false;
    }
    return true;
  }
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine")));
  if (routine == nullptr) {
    Fail("GetProcAddress(kernelbase.dll, CtrlRoutine)");
    return false;
  }
  HANDLE thread = CreateRemoteThread(program, nullptr, 0, routine,
                                     reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
  if (thread == nullptr) {
    Fail("CreateRemoteThread");
    return false;
  }
  CloseHandle(thread);
  return true;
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
    if (!Raise(event, program.hProcess)) {
      return OwnFailure;
    }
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
