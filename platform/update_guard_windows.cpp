// The guarded span on Windows: a console control handler of the tool's own,
// the thread execution state, a window that answers for the session's end
// (platform/session_window.h) and the console window's Close item.
#include "platform/update_guard.h"

#include <atomic>
#include <cstdio>

#include "platform/close_item.h"
#include "platform/diagnostic_log.h"
#include "platform/session_window.h"
#include "platform/win32_api.h"

namespace {

std::atomic<bool> Guarding{false};
std::atomic<bool> Stopping{false};
// Set when the span ends; a closing console's handler, and the window told
// that the session ends, wait for it.
HANDLE SpanEnded = nullptr;

// Closing the console, logging off, shutting down: Windows ends the process
// once the caller returns (or when the time it gives runs out), so not
// before the update has stopped.
void StopUpdate() {
  Stopping = true;
  WaitForSingleObject(SpanEnded, INFINITE);
}

// Windows runs it on a thread of its own, while the update goes on. Outside
// the span it leaves every event to the next handler, the system's default,
// which ends the process. Not SetConsoleCtrlHandler(NULL, TRUE), which Wine
// lets swallow more than Ctrl+C.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (!Guarding) {
    return FALSE;
  }
  switch (event) {
  case CTRL_C_EVENT:
    LogConsoleEvent("Ctrl+C", "held");
    return TRUE;
  case CTRL_BREAK_EVENT:
    LogConsoleEvent("Ctrl+Break", "held");
    return TRUE;
  case CTRL_CLOSE_EVENT:
  case CTRL_LOGOFF_EVENT:
  case CTRL_SHUTDOWN_EVENT:
    LogConsoleEvent(event == CTRL_CLOSE_EVENT    ? "close"
                    : event == CTRL_LOGOFF_EVENT ? "log off"
                                                 : "shutdown",
                    "stop after the sector under way");
    StopUpdate();
    return TRUE;
  default:
    return FALSE;
  }
}

// The session ends all the same: the person chose to go on with the
// shutdown, restart or log-off, or it ends by force.
void OnSessionEnd() {
  LogConsoleEvent("session end", "stop after the sector under way");
  StopUpdate();
}

} // namespace

void BeginGuardedSpan() {
  SpanEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Registered for the rest of the run: removing it would wait for a
  // handler that waits for the update.
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  Guarding = true;
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  OpenSessionWindow(OnSessionEnd);
  SetCloseItem(GetConsoleWindow(), false);
}

bool StopRequested() {
  return Stopping;
}

void EndGuardedSpan() {
  Guarding = false;
  SetThreadExecutionState(ES_CONTINUOUS);
  SetCloseItem(GetConsoleWindow(), true);
  if (Stopping) {
    // Redirected output is still in its buffer, which nobody flushes when
    // Windows ends the process.
    (void)std::fflush(stdout);
  }
  SetEvent(SpanEnded);
  // After the event: a window told that the session ends waits for it.
  CloseSessionWindow();
}
