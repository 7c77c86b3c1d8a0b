// The guarded span of an update on POSIX: SIGINT and SIGQUIT (Ctrl+C and
// Ctrl+Break) are held inside it, SIGHUP and SIGTERM (closing, logging off,
// shutting down) ask for a stop, and after it each signal does what it did
// before. Each case runs in a child process of its own (a death test), so
// that a signal that is not held ends the child, not the test.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "platform/update_guard.h"

namespace {

// Exit codes of a child that the signal left running.
constexpr int GoesOn = 20;
constexpr int Stops = 21;

struct GuardCase {
  const char* name;
  int signal;
  bool stops;
};

class UpdateGuard : public testing::TestWithParam<GuardCase> {};

TEST_P(UpdateGuard, InsideTheSpanTheSignalIsHeldOrAsksForAStop) {
  const GuardCase& c = GetParam();
  EXPECT_EXIT(
      {
        BeginGuardedSpan();
        std::raise(c.signal);
        std::_Exit(StopRequested() ? Stops : GoesOn);
      },
      testing::ExitedWithCode(c.stops ? Stops : GoesOn), "");
}

TEST_P(UpdateGuard, AfterTheSpanTheSignalEndsTheProcessAgain) {
  const GuardCase& c = GetParam();
  EXPECT_EXIT(
      {
        BeginGuardedSpan();
        EndGuardedSpan();
        std::raise(c.signal);
        std::_Exit(GoesOn);
      },
      testing::KilledBySignal(c.signal), "");
}

// A signal ignored before the span (as a child of a non-interactive shell
// ignores SIGINT) is ignored again after it, and asks for nothing.
TEST_P(UpdateGuard, AfterTheSpanTheSignalDoesWhatItDidBefore) {
  const GuardCase& c = GetParam();
  EXPECT_EXIT(
      {
        std::signal(c.signal, SIG_IGN);
        BeginGuardedSpan();
        EndGuardedSpan();
        std::raise(c.signal);
        std::_Exit(StopRequested() ? Stops : GoesOn);
      },
      testing::ExitedWithCode(GoesOn), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, UpdateGuard,
                         testing::Values(GuardCase{"CtrlC", SIGINT, false}, GuardCase{"CtrlBreak", SIGQUIT, false},
                                         GuardCase{"Close", SIGHUP, true}, GuardCase{"Shutdown", SIGTERM, true}),
                         [](const testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

} // namespace
