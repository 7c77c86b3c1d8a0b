// The guarded span of a firmware update: from just before the first packet
// of the first sector until the key wait after the last sector's line, or
// the return after a packet write that failed. An update cut off inside it
// leaves the receiver with part old, part new firmware, so inside it:
// - Ctrl+C and Ctrl+Break are held: the update goes on as if nothing had
//   been pressed;
// - closing the console window, logging off or shutting down asks the
//   update to stop: it starts no further sector, completes the line of the
//   one in progress, closes the receiver link and ends;
// - a shutdown, restart or log-off is refused, with a reason Windows shows
//   the person, who may still go on; going on stops the update as above;
// - the console window's close box is greyed;
// - the machine does not go to sleep for idleness.
// Outside it every event has its usual effect (Ctrl+C ends the tool at once).
//
// On Windows these are the console control events, a hidden window that
// answers for the session's end (platform/session_window.h), the Close item
// of the console window's system menu and the thread execution state; the
// POSIX build (for the tests alone) takes SIGINT and SIGQUIT for Ctrl+C and
// Ctrl+Break, SIGHUP and SIGTERM for closing, logging off and shutting down,
// and has no window, close box or sleep.
#pragma once

// Once per run, just before the first packet.
void BeginGuardedSpan();

// True once closing, logging off or shutting down asked the update to stop.
// The update looks between sectors.
bool StopRequested();

// Once on every way out of the span. After a stop, only when everything is
// closed: on Windows the closing console's handler waits for this, and the
// process may end as soon as it returns.
void EndGuardedSpan();
