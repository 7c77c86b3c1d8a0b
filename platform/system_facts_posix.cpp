// The system and library facts on POSIX, for the tests on the simulated
// board: the kernel, and the dynamic loader's own record of a library.
#include <dlfcn.h>
#include <link.h>
#include <sys/utsname.h>

#include <cstdio>

#include "platform/system_facts.h"

void SystemVersion(char* text, size_t size) {
  utsname system{};
  if (uname(&system) != 0) {
    (void)std::snprintf(text, size, "unknown");
    return;
  }
  (void)std::snprintf(text, size, "%s %s", system.sysname, system.release);
}

const char* Wow64State() {
  return "no";
}

void LibraryPath(HMODULE module, char* path, size_t size) {
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
    (void)std::snprintf(path, size, "unknown");
    return;
  }
  (void)std::snprintf(path, size, "%s", map->l_name);
}

// An ELF library carries no version resource.
void LibraryVersion(HMODULE, char* version, size_t size) {
  (void)std::snprintf(version, size, "none");
}

void LastLoadError(char* text, size_t size) {
  const char* error = dlerror();
  (void)std::snprintf(text, size, "%s", error == nullptr ? "unknown" : error);
}
