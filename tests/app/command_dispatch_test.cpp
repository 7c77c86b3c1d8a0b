// An argument count of 0, which a program started without even its own name
// gets: no command runs, and nothing is written. (Linux since 5.18 gives such a program an empty
// name instead, so the end-to-end tests cannot start one.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/command_dispatch.h"
#include "board/board_vendor.h"
#include "sim/sim_control.h"
#include "tests/board/sim_board.h"

namespace {

class CommandDispatch : public board_test::SimBoardTest {};

// Runs in a child process, since a command that ran might end the process
// itself: the child ends with 42 only when the dispatch printed nothing,
// called nothing on the board and returned 3, nothing written.
[[noreturn]] void DispatchWithoutArguments(int32_t vendor) {
  char* noArguments[] = {nullptr};
  ExitStatus status = ExitStatus::Done;
  const std::string printed = board_test::PrintedBy([&] { status = DispatchCommand(0, noArguments, vendor); });
  std::_Exit(printed.empty() && status == ExitStatus::NothingWritten && sim::Trace().empty() ? 42 : 1);
}

TEST_F(CommandDispatch, ArgumentCountZeroRunsNothing) {
  for (const int32_t vendor : {BoardVendorNone, BoardVendorNvidia, BoardVendorAmd}) {
    SCOPED_TRACE(vendor);
    LoadScenario("{}");
    EXPECT_EXIT(DispatchWithoutArguments(vendor), testing::ExitedWithCode(42), "");
  }
}

} // namespace
