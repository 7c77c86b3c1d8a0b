// Test-only: SetCloseItem (platform/close_item.h) on a window and system
// menu of this program's own, run under Wine in a prefix with a display
// driver: the Close item is greyed, then enabled again, and the window's
// other items are left as they were. Prints a line per check; exits 1 when
// one fails.
//
//   close_item_test.exe
#include <windows.h>

#include <cstdio>
#include <initializer_list>

#include "platform/close_item.h"

namespace {

bool Check(bool holds, const char* what) {
  std::printf("%s: %s\n", holds ? "ok" : "FAIL", what);
  return holds;
}

UINT StateOf(HMENU menu, UINT item) {
  return GetMenuState(menu, item, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED);
}

} // namespace

int main() {
  // A top-level window with a system menu, as a console window has; never
  // shown.
  HWND window = CreateWindowExW(0, L"STATIC", L"close item", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!Check(window != nullptr, "a window of the test's own") ||
      !Check(GetSystemMenu(window, FALSE) != nullptr, "its system menu")) {
    return 1;
  }
  const HMENU menu = GetSystemMenu(window, FALSE);
  bool passed = Check(StateOf(menu, SC_CLOSE) == 0, "Close enabled at first");
  const UINT moveBefore = StateOf(menu, SC_MOVE);
  struct Step {
    bool enabled;
    UINT state;
    const char* what;
  };
  for (const Step& step : {Step{false, MF_GRAYED, "Close greyed by SetCloseItem(window, false)"},
                           Step{true, 0u, "Close enabled again by SetCloseItem(window, true)"}}) {
    SetCloseItem(window, step.enabled);
    passed = Check(StateOf(menu, SC_CLOSE) == step.state, step.what) && passed;
    passed = Check(StateOf(menu, SC_MOVE) == moveBefore, "Move left as it was") && passed;
  }
  DestroyWindow(window);
  return passed ? 0 : 1;
}
