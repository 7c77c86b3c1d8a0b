// The Close item of a window's system menu, and with it the window's close
// box. Greyed on the console window while an update's sectors go out:
// Windows gives a closing console about 5 seconds, and an AMD sector may
// take 10. Nothing happens for a null window, a window without a system
// menu, or a USER32 without the menu entries.
#pragma once

#include "platform/win32_api.h"

void SetCloseItem(HWND window, bool enabled);
