/*
 * Asks whether a desktop holder is configured and running, and leaves starting or restarting it to
 * one setup script, called with --check or --restart.
 */
#include "tests/e2e/desktop_hold.h"

#include "tests/e2e/file_contents.h"
#include "tests/e2e/wine_program.h"

namespace e2e {

bool HoldsDesktop() {
  return !std::string(RXFLASH_DESKTOP_HOLDER).empty();
}

bool DesktopHeld() {
  // The process's command line is checked too, since a pid left in the file may by now belong to
  // another program.
  const std::string pid = ReadFileBytes(WinePrefix() / "desktop-holder.pid");
  return !pid.empty() && pid.find('/') == std::string::npos &&
         ReadFileBytes("/proc/" + pid.substr(0, pid.find('\n')) + "/cmdline").find("desktop_holder") !=
             std::string::npos;
}

bool HoldDesktop() {
  return RunWineScript(
      {RXFLASH_DESKTOP_SETUP, "--check", RXFLASH_WINE_SH, WinePrefix().string(), RXFLASH_DESKTOP_HOLDER});
}

bool RestartDesktop(const std::string& why) {
  return RunWineScript(
      {RXFLASH_DESKTOP_SETUP, "--restart", RXFLASH_WINE_SH, WinePrefix().string(), RXFLASH_DESKTOP_HOLDER, why});
}

} // namespace e2e
