#include "platform/close_item.h"

#include "platform/user32_entries.h"

void SetCloseItem(HWND window, bool enabled) {
  if (window == nullptr) {
    return;
  }
  const User32Entries& user32 = User32();
  if (user32.GetSystemMenu == nullptr || user32.EnableMenuItem == nullptr) {
    return;
  }
  // FALSE: the window's own menu as it is, not a reset copy.
  const HMENU menu = user32.GetSystemMenu(window, FALSE);
  if (menu != nullptr) {
    user32.EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  }
}
