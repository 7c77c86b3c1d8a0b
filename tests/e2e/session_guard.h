// Checks of an update's guard under Wine that Wine's relay log in the trace
// shows (wine_log.h): the window that answers for the session's end
// (platform/session_window.h) and the console window's Close item
// (platform/close_item.h). The prefix of these runs has Wine's null display
// driver, so that windows exist headless, and a RelayInclude that names the
// guard's calls (tests/windows/session_prefix.reg).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "tests/e2e/tool_run.h"
#include "tests/e2e/trace.h"

namespace e2e {

// The block reason of the guard's window, which Windows shows the person.
inline constexpr char BlockReason[] = "A firmware update is running: do not turn off the computer.";

// Has the run log the execution state and the relay log among the trace, and
// go without the board's USER32 stand-in: the guard's window needs Wine's
// own USER32 (in the stand-in it finds no window entries), which the display
// scan then uses too, as on Windows.
void LogGuard(ToolRun& run);

// The Wine thread of the guard's window, the one that set its block reason;
// empty before that.
std::string WindowThread(const Trace& trace);

// Where in the trace the window's procedure was first called with a
// message, or first returned from it, as the relay log shows the message
// ("msg=WM_ENDSESSION,wp=00000001,"); nothing before that.
std::optional<size_t> WindowCalled(const Trace& trace, const std::string& message);
std::optional<size_t> WindowReturned(const Trace& trace, const std::string& message);

// Whether the guard's window has been destroyed.
bool WindowDestroyed(const Trace& trace);

// Whether Wine started its desktop process for the run: another program's
// relay log among the tool's, which each Wine process begins with its
// RelayInclude. The prefix's desktop was down then, and Wine closes a
// desktop that no other program holds, under a window made on it meanwhile.
bool DesktopStartedByRun(const Trace& trace);
inline constexpr char DesktopStartedNote[] =
    "; Wine started its desktop process for this run: the prefix's desktop was down (wine_session_setup.sh)";

// The guard held the transfers, on the tool's own threads:
// - the window's block reason was set once, with its text, before the first
//   transfer, and removed once, after the last transfer and register write;
//   the window was destroyed then, all on the window's thread;
// - the console window was asked for once before the first transfer and
//   once after the last transfer and register write, on the thread that
//   set the execution state, to grey and then enable its Close item; on
//   pipes there is none, and no system menu was asked for or changed.
void ExpectGuardAroundTransfers(const ToolResult& result);

} // namespace e2e
