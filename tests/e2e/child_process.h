// Starting one program as a child of the test with the files of an
// Invocation as its standard streams, and waiting for it. Standard input is a
// file opened here and inherited by the child, so the offset the child
// leaves behind tells whether it was read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/tool_runner.h"

namespace e2e {

// This process's environment with the given variables set (replacing any
// of the same names; of two given with one name, the later one).
std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& variables);

// How a runner raises a console event in the child it started.
using EventDelivery = std::function<void(const RunningTool& tool, ConsoleEvent event)>;

// Whether the child has ended (it is not reaped: RunChild still waits for it).
bool ChildEnded(pid_t child);

// The signal that stands for a console event in a POSIX program.
int EventSignal(ConsoleEvent event);

// Runs program with arguments (argv[0] first) and environment in the
// invocation's working directory, until it ends or passes its limit (run_limit.h). The
// child starts with the default action for every signal that stands for a
// console event and none blocked, whatever this process ignores or blocks
// (a child of a non-interactive shell ignores SIGINT and SIGQUIT). The
// invocation's whileRunning, if any, gets deliver for Deliver.
Completion RunChild(const std::string& program, std::vector<std::string> arguments,
                    std::vector<std::string> environment, const Invocation& invocation,
                    const EventDelivery& deliver = {});

} // namespace e2e
