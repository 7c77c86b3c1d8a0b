// The desktop of a Wine prefix in which cases make windows, which
// desktop_holder.exe keeps up for the runs (tests/windows/wine_desktop_setup.sh):
// a window that Wine makes while no desktop is up lands on a desktop that
// Wine closes again, where a shutdown never asks it, and one made while
// Wine's desktop process starts may never come.
#pragma once

#include <string>

namespace e2e {

// Whether the prefix of this process's runs holds its desktop up.
bool HoldsDesktop();

// Whether the prefix's desktop holder runs.
bool DesktopHeld();

// Starts the prefix's desktop holder again, should it have ended, saying so
// on standard output; false, with the script's output shown, when it could
// not be started.
bool HoldDesktop();

// Ends the prefix's desktop holder and desktop process, should they still
// run, and starts the holder anew, saying why on standard output; false
// when it could not be started.
bool RestartDesktop(const std::string& why);

} // namespace e2e
