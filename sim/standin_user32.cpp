// Stand-in for the system library USER32: the display-device enumeration
// over the board model. On Windows it is stdcall, as Windows' own (the
// 32-bit build exports it undecorated, --kill-at), and runs only where Wine
// is told to prefer it to its own (WINEDLLOVERRIDES=user32=n,b).
#include <cstdint>

#include "sim/standin.h"

SIM_STANDIN("USER32")

SIM_EXPORT int SIM_WINAPI EnumDisplayDevicesA(const char* device, uint32_t index, void* record, uint32_t flags) {
  return sim::model::EnumDisplayDevices(device, index, record, flags);
}
