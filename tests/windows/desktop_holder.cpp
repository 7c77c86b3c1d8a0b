// Test-only: keeps the desktop of a Wine prefix up while tests make windows
// in it. Wine starts its desktop process (explorer.exe /desktop) for the
// first window of a prefix and ends it once no program is left on the
// desktop. A program whose first window comes while that process is still
// starting, after Wine has waited 10 seconds for it (the i386 Wine under
// qemu on a loaded machine), gets no display driver and can make no window
// for the rest of its run. This program makes the first window, then stays,
// without one (a shutdown in the prefix asks only programs with windows),
// until the prefix's server ends it.
//
//   desktop_holder.exe READY_FILE
//
// Makes READY_FILE once a window of its own could be made; exits with 1,
// at once, when none could.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "desktop_holder: usage: desktop_holder.exe READY_FILE\n");
    return 1;
  }
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) {
    return 1;
  }
  DestroyWindow(window);
  HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) {
    return 1;
  }
  CloseHandle(ready);
  Sleep(INFINITE);
  return 0;
}
