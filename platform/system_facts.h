// What the diagnostic log says about the system and the libraries the tool
// loaded, read from the system itself, each into the caller's buffer.
#pragma once

#include <cstddef>

#include "platform/win32_api.h"

// "Windows 10.0.19045" as the system itself reports it (not the version a
// compatibility shim would hand the program); elsewhere the kernel's name
// and release.
void SystemVersion(char* text, size_t size);

// "yes" when the 32-bit tool runs on 64-bit Windows (WoW64), "no" when it
// does not, "unknown" when the system cannot say.
const char* Wow64State();

// The full path of a loaded library; "unknown" when it cannot be had.
void LibraryPath(HMODULE module, char* path, size_t size);

// A loaded library's file version "a.b.c.d", from its version resource;
// "none" for a library without one.
void LibraryVersion(HMODULE module, char* version, size_t size);

// Why the last library load failed, in the system's words.
void LastLoadError(char* text, size_t size);
