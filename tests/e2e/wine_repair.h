// Failures of Wine, told from failures of the tool. Where the harness knows
// for sure that Wine, not the tool, failed a case's run (the run's process
// was never started, the prefix's server was gone, the prefix's desktop
// was down although its holder should have kept it up), it notes so; a case
// that failed with such a note, and only such a case, is run once more
// after the harness has repaired what failed, and the test's output says so
// in a line that begins with "wine repair:". A case that failed without a
// note, or fails again, fails: whatever the tool did is never run again.
#pragma once

#include <string>

namespace e2e {

// What of Wine's failed, which says what the repair is.
enum class WineFailure {
  NotStarted,  // a run's process was never started: nothing to repair
  ServerGone,  // the prefix's server ended: started again, with its services
  DesktopDown, // the prefix's desktop was down: its holder started anew
};

// Notes that Wine failed the current case; what says how, for the repair
// line.
void NoteWineFailure(WineFailure failure, const std::string& what);

// Before a run in the prefix: starts the prefix's server again should it
// have ended (saying so in a repair line), and remembers the server that
// serves the case, so that a server gone during the case is noted.
void CheckWineServer();

// Before a case that makes windows, in a prefix that holds its desktop:
// starts the holder again should it have ended (saying so in a repair
// line), and remembers that it was up, so that a holder gone during the
// case is noted. A holder that cannot be started fails the case.
void CheckDesktop();

// The main of a Wine suite: runs its tests as GoogleTest's main does; when
// every case that failed had Wine's failure noted, repairs it and runs those
// cases once more, in this process's place, and the second run's verdict
// stands.
int RunWineSuite(int argc, char** argv);

} // namespace e2e
