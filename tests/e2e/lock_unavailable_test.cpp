// A receiver lock the system will not make (here: TMPDIR names a directory
// that does not exist, so rxflash.lock cannot be opened) does not stop the
// tool: the update runs as it would without one, and the log says why.
// Natively only: a Windows build cannot be kept from making its mutex.
#include <gtest/gtest.h>

#include "tests/e2e/console_text.h"
#include "tests/e2e/diagnostic_log.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/update_checks.h"

namespace e2e {
namespace {

TEST(LockUnavailable, TheUpdateGoesOnAndTheLogSaysWhy) {
  const std::vector<uint8_t> image = PatternImage(SectorBytes, 0x47);
  ToolRun run{.arguments = {"fw.bin"},
              .scenario = {{"vendor", "nvidia"}},
              .files = {{.name = "fw.bin", .bytes = image}},
              .environment = {{"TMPDIR", "/nonexistent/rxflash-lock-directory"}}};
  const LoggedResult logged = RunWithLog(run);
  const ToolResult& result = logged.result;
  ASSERT_TRUE(result.finished) << Unfinished(result);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, std::string(Banner) + "\tFirmware sector 1 updating.... Success\n" + NvidiaSuccess);
  EXPECT_TRUE(result.inputRead);
  ExpectImageFlashed(result, image);
  ExpectLogLines(logged.log, {{"lock",
                               {{"name", "/nonexistent/rxflash-lock-directory/rxflash.lock"},
                                {"result", "not made, going on without it"},
                                {"call", "open"},
                                {"reason", "No such file or directory"}}},
                              {"board", {{"vendor", "NVIDIA"}}},
                              {"exit", {{"status", "0"}}}});
}

} // namespace
} // namespace e2e
