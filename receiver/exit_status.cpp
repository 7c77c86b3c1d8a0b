/*
 * Records the exit code in the log before std::exit, which never returns.
 */
#include "receiver/exit_status.h"

#include <cstdlib>

#include "platform/diagnostic_log.h"

void EndRun(ExitStatus status) {
  const auto code = static_cast<int32_t>(status);
  LogEvent("exit", {{"status", code}});
  std::exit(code);
}
