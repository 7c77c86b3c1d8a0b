#include "platform/user32_entries.h"

namespace {

User32Entries Entries;
bool LookedUp = false;

} // namespace

const User32Entries& User32() {
  if (!LookedUp) {
    LookedUp = true;
    // The library the display scan loaded, under the same name: USER32 is
    // one of Windows' known DLLs, which it maps from the system directory
    // whatever lies beside the executable. Never freed.
    const HMODULE library = LoadLibraryA("USER32");
    if (library != nullptr) {
#define RXFLASH_USER32_LOOK_UP(name) Entries.name = GetProcAddressAs<decltype(Entries.name)>(library, #name);
      RXFLASH_USER32_WINDOW_ENTRIES(RXFLASH_USER32_LOOK_UP)
      RXFLASH_USER32_OTHER_ENTRIES(RXFLASH_USER32_LOOK_UP)
#undef RXFLASH_USER32_LOOK_UP
    }
  }
  return Entries;
}

bool HasWindowEntries() {
  const User32Entries& entries = User32();
  bool present = true;
#define RXFLASH_USER32_PRESENT(name) present = present && entries.name != nullptr;
  RXFLASH_USER32_WINDOW_ENTRIES(RXFLASH_USER32_PRESENT)
#undef RXFLASH_USER32_PRESENT
  return present;
}
