// The USER32 entries of an update's guard on Windows: its window and the
// console window's Close item. USER32 is loaded at run time, never imported
// by name (the executable imports KERNEL32 and the C runtime alone); an
// entry that this Windows' USER32 lacks stays null, and nothing calls it.
#pragma once

#include "platform/win32_api.h"

// What the guard's window cannot do without.
#define RXFLASH_USER32_WINDOW_ENTRIES(X)                                                                               \
  X(RegisterClassExW)                                                                                                  \
  X(CreateWindowExW)                                                                                                   \
  X(DefWindowProcW)                                                                                                    \
  X(GetMessageW)                                                                                                       \
  X(DispatchMessageW)                                                                                                  \
  X(PostMessageW)                                                                                                      \
  X(DestroyWindow)                                                                                                     \
  X(PostQuitMessage)

// The rest, each used only where it is there: the shutdown block reason
// (Windows Vista and later) and the system menu.
#define RXFLASH_USER32_OTHER_ENTRIES(X)                                                                                \
  X(ShutdownBlockReasonCreate)                                                                                         \
  X(ShutdownBlockReasonDestroy)                                                                                        \
  X(GetSystemMenu)                                                                                                     \
  X(EnableMenuItem)

// Each entry typed as <windows.h> declares it.
struct User32Entries {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the second name is the member being declared, not an expression
#define RXFLASH_USER32_MEMBER(name) decltype(&::name) name;
  RXFLASH_USER32_WINDOW_ENTRIES(RXFLASH_USER32_MEMBER)
  RXFLASH_USER32_OTHER_ENTRIES(RXFLASH_USER32_MEMBER)
#undef RXFLASH_USER32_MEMBER
};

// The entries, looked up on the first call, which comes from the thread that
// begins the span before it starts the window's thread.
const User32Entries& User32();

// Whether every entry the window needs is there.
bool HasWindowEntries();
