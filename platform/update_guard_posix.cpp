// The guarded span on POSIX, for the tests: the console control events are
// signals here, and nothing is kept awake.
#include "platform/update_guard.h"

#include <csignal>
#include <cstddef>
#include <iterator>

#include "platform/diagnostic_log.h"

namespace {

// Ctrl+C and Ctrl+Break: ignored inside the span.
constexpr int HeldSignals[] = {SIGINT, SIGQUIT};
// Closing, logging off, shutting down: a stop between sectors.
constexpr int StopSignals[] = {SIGHUP, SIGTERM};

volatile std::sig_atomic_t Stopping = 0;
// What the signals did before the span, restored at its end.
struct sigaction Before[std::size(HeldSignals) + std::size(StopSignals)];

// The console event each signal stands for.
const char* EventName(int signal) {
  switch (signal) {
  case SIGINT:
    return "Ctrl+C (SIGINT)";
  case SIGQUIT:
    return "Ctrl+Break (SIGQUIT)";
  case SIGHUP:
    return "close (SIGHUP)";
  default:
    return "shutdown (SIGTERM)";
  }
}

// With a log, a held signal is noted instead of ignored.
void OnHeldSignal(int signal) {
  LogConsoleEvent(EventName(signal), "held");
}

void OnStopSignal(int signal) {
  Stopping = 1;
  LogConsoleEvent(EventName(signal), "stop after the sector under way");
}

} // namespace

void BeginGuardedSpan() {
  struct sigaction held = {};
  held.sa_handler = DiagnosticLogOn() ? OnHeldSignal : SIG_IGN;
  held.sa_flags = SA_RESTART;
  struct sigaction stop = {};
  stop.sa_handler = OnStopSignal;
  // The update's writes and reads go on; a pause goes on with what is left.
  stop.sa_flags = SA_RESTART;
  sigemptyset(&stop.sa_mask);
  size_t saved = 0;
  for (int signal : HeldSignals) {
    sigaction(signal, &held, &Before[saved++]);
  }
  for (int signal : StopSignals) {
    sigaction(signal, &stop, &Before[saved++]);
  }
}

bool StopRequested() {
  return Stopping != 0;
}

void EndGuardedSpan() {
  size_t saved = 0;
  for (int signal : HeldSignals) {
    sigaction(signal, &Before[saved++], nullptr);
  }
  for (int signal : StopSignals) {
    sigaction(signal, &Before[saved++], nullptr);
  }
}
