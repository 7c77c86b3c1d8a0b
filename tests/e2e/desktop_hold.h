// The desktop of the session prefix, which desktop_holder.exe keeps up for
// the runs (tests/windows/wine_session_setup.sh): a window that Wine makes
// while no desktop is up lands on a desktop that Wine closes again, where a
// shutdown never asks it.
#pragma once

namespace e2e {

// Starts the prefix's desktop holder again, should it have ended, before a
// run that makes a window; says so on standard output. A holder that cannot
// be started fails the test.
void HoldDesktop();

} // namespace e2e
