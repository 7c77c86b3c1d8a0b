// Test-only: the update's guard on Windows (platform/update_guard.h), as the
// product's own code (librxflash_core.a of the same build), run under Wine in
// a prefix with a display driver. Wine gives a program no system menu of
// its console window (on pipes no console window at all), so this program
// takes the place of GetConsoleWindow in the import that the guard calls it
// through, and answers with a window of its own that has a system menu.
// Checks: the Close item greyed by BeginGuardedSpan and enabled again by
// EndGuardedSpan, the menu's other items left as they were. (The guard's
// own window is tried by the end-to-end runs, tests/e2e/session_end_test.cpp.)
// Prints a line per check; exits 1 when one fails, 2 when Wine made no
// window at all, before any of the guard's code ran.
//
//   update_guard_test.exe
#include <windows.h>

#include <cstdio>

#include "platform/update_guard.h"

namespace {

HWND ConsoleWindow = nullptr;

HWND WINAPI TestConsoleWindow() {
  return ConsoleWindow;
}

} // namespace

// The pointer the guard's calls of the dllimport GetConsoleWindow go
// through; defined here, the linker takes it instead of the one of
// KERNEL32's import library.
#ifdef _WIN64
extern "C" HWND(WINAPI* ConsoleWindowImport)() asm("__imp_GetConsoleWindow");
#else
extern "C" HWND(WINAPI* ConsoleWindowImport)() asm("__imp__GetConsoleWindow@0");
#endif
HWND(WINAPI* ConsoleWindowImport)() = TestConsoleWindow;

namespace {

// The exit status when Wine made no window: the environment failed, not
// the guard (tests/windows/wine_desktop_run.sh).
constexpr int NoWindow = 2;

bool Check(bool holds, const char* what) {
  std::printf("%s: %s\n", holds ? "ok" : "FAIL", what);
  return holds;
}

UINT StateOf(HMENU menu, UINT item) {
  return GetMenuState(menu, item, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED);
}

} // namespace

int main() {
  // Top-level, with a system menu, as a console window is; never shown.
  ConsoleWindow = CreateWindowExW(0, L"STATIC", L"console", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
  const HMENU menu = ConsoleWindow == nullptr ? nullptr : GetSystemMenu(ConsoleWindow, FALSE);
  if (!Check(menu != nullptr, "a console window stand-in with a system menu")) {
    return NoWindow;
  }
  bool passed = Check(StateOf(menu, SC_CLOSE) == 0, "Close enabled before the span");
  const UINT moveBefore = StateOf(menu, SC_MOVE);

  BeginGuardedSpan();
  passed = Check(StateOf(menu, SC_CLOSE) == MF_GRAYED, "Close greyed in the span") && passed;
  passed = Check(StateOf(menu, SC_MOVE) == moveBefore, "Move left as it was in the span") && passed;

  EndGuardedSpan();
  passed = Check(StateOf(menu, SC_CLOSE) == 0, "Close enabled after the span") && passed;
  passed = Check(StateOf(menu, SC_MOVE) == moveBefore, "Move left as it was after the span") && passed;
  DestroyWindow(ConsoleWindow);
  return passed ? 0 : 1;
}
