#include "platform/session_window.h"

#include "platform/diagnostic_log.h"
#include "platform/user32_entries.h"

namespace {

constexpr wchar_t ClassName[] = L"rxflash update guard";
// What Windows shows beside the tool's name when it holds off a shutdown.
constexpr wchar_t BlockReason[] = L"A firmware update is running: do not turn off the computer.";
// Ahead of ordinary applications (0x280) in the order Windows asks them.
constexpr DWORD ShutdownLevel = 0x3FF;
// Posted by CloseSessionWindow. WM_CLOSE is not used for it: anyone may send
// that (taskkill without /F does), and the window must stay.
constexpr UINT CloseMessage = WM_APP;

void (*SessionEnds)() = nullptr;
HANDLE Ready = nullptr;
HANDLE Thread = nullptr;
// Written by the window's thread before it sets Ready.
HWND Window = nullptr;

LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const User32Entries& user32 = User32();
  switch (message) {
  case WM_QUERYENDSESSION:
    LogConsoleEvent("session end asked", "refused");
    return FALSE;
  case WM_ENDSESSION:
    if (wParam != FALSE) {
      SessionEnds();
    }
    return 0;
  case WM_CLOSE:
    return 0;
  case CloseMessage:
    if (user32.ShutdownBlockReasonDestroy != nullptr) {
      user32.ShutdownBlockReasonDestroy(window);
    }
    user32.DestroyWindow(window);
    return 0;
  case WM_DESTROY:
    user32.PostQuitMessage(0);
    return 0;
  default:
    return user32.DefWindowProcW(window, message, wParam, lParam);
  }
}

DWORD WINAPI RunWindow(void*) {
  const User32Entries& user32 = User32();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = OnMessage;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = ClassName;
  // Never shown (no WS_VISIBLE); top-level, since Windows asks no
  // message-only window.
  if (user32.RegisterClassExW(&windowClass) != 0) {
    Window = user32.CreateWindowExW(0, ClassName, L"rxflash", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                    windowClass.hInstance, nullptr);
  }
  // Made by the window's own thread, as Windows requires; so is its removal.
  if (Window != nullptr && user32.ShutdownBlockReasonCreate != nullptr) {
    user32.ShutdownBlockReasonCreate(Window, BlockReason);
  }
  const bool created = Window != nullptr;
  SetEvent(Ready);
  if (created) {
    MSG message;
    while (user32.GetMessageW(&message, nullptr, 0, 0) > 0) {
      user32.DispatchMessageW(&message);
    }
  }
  return 0;
}

void AwaitThread() {
  WaitForSingleObject(Thread, INFINITE);
  CloseHandle(Thread);
  Thread = nullptr;
  Window = nullptr;
}

} // namespace

void OpenSessionWindow(void (*onSessionEnd)()) {
  SessionEnds = onSessionEnd;
  SetProcessShutdownParameters(ShutdownLevel, 0);
  if (!HasWindowEntries()) {
    return;
  }
  Ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (Ready == nullptr) {
    return;
  }
  Thread = CreateThread(nullptr, 0, RunWindow, nullptr, 0, nullptr);
  if (Thread != nullptr) {
    WaitForSingleObject(Ready, INFINITE);
    if (Window == nullptr) {
      AwaitThread();
    }
  }
  CloseHandle(Ready);
  Ready = nullptr;
}

void CloseSessionWindow() {
  if (Thread != nullptr && User32().PostMessageW(Window, CloseMessage, 0, 0)) {
    AwaitThread();
  }
}
