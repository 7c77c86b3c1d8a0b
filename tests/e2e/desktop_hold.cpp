#include "tests/e2e/desktop_hold.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/file_contents.h"
#include "tests/e2e/run_directory.h"
#include "tests/e2e/wine_program.h"

namespace e2e {

void HoldDesktop() {
  const RunDirectory directory;
  Invocation invocation;
  invocation.workDirectory = directory.Path();
  invocation.input = "/dev/null";
  invocation.output = directory.Path() / "hold-output.txt";
  invocation.errors = directory.Path() / "hold-errors.txt";
  std::vector<std::pair<std::string, std::string>> variables;
  const std::string i386 = RXFLASH_WINE_I386_DIR;
  if (!i386.empty()) {
    variables.emplace_back("RXFLASH_WINE_I386", i386);
  }
  const Completion completion = RunChild(
      "/bin/bash",
      {"bash", RXFLASH_SESSION_SETUP, "--hold", RXFLASH_WINE_SH, WinePrefix().string(), RXFLASH_DESKTOP_HOLDER},
      EnvironmentWith(variables), invocation);
  const std::string said = ReadFileBytes(invocation.output) + ReadFileBytes(invocation.errors);
  std::cout << said;
  ASSERT_TRUE(completion.finished && completion.exitStatus == 0)
      << "the desktop of " << WinePrefix().string() << " could not be held up (status " << completion.exitStatus << ") "
      << completion.hung << ": " << said;
}

} // namespace e2e
