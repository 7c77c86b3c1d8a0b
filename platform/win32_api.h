// The one seam to the operating system. Product code calls the Windows names
// directly; on Windows they come from <windows.h>, elsewhere this header
// declares the same names and platform/win32_api_posix.cpp implements them.
#pragma once

#include <cstdint>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
using BOOL = int;
using DWORD = uint32_t;
using HMODULE = void*;
using FARPROC = intptr_t (*)();
#define WINAPI

HMODULE LoadLibraryA(const char* fileName);
FARPROC GetProcAddress(HMODULE module, const char* procName);
BOOL FreeLibrary(HMODULE module);
DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer);
void Sleep(DWORD milliseconds);
#endif

// Loads a driver library from the system directory alone. On Windows that is
// GetSystemDirectoryA() plus the name, by full path (null when the directory
// cannot be had or the path would not fit): a bare name would let Windows
// take a copy from the executable's directory first, and the tool runs with
// administrator rights. Elsewhere the name goes through the dynamic loader's
// search path, as LoadLibraryA's does.
HMODULE LoadSystemLibrary(const char* name);

// Milliseconds on a clock that only goes forward, counted from a point the
// system chooses (its start): QueryPerformanceCounter on Windows,
// CLOCK_MONOTONIC elsewhere, the system's own clocks, so that the product
// needs nothing of the C++ runtime for a clock. Only differences mean
// anything. A plain system call, safe in a signal handler and on any thread.
uint64_t MonotonicMilliseconds();

// GetProcAddress typed for the entry's own prototype; null when the library
// does not export the name. The detour through void (*)() is the form
// compilers accept between unrelated function pointer types.
template <typename Function> Function GetProcAddressAs(HMODULE module, const char* procName) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, procName)));
}
