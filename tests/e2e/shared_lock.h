// The runs of one case that must meet at one receiver lock: natively one
// TMPDIR of the case's own, under Wine the case's prefix already.
#pragma once

#include "tests/e2e/run_directory.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/tool_runner.h"

namespace e2e {

class SharedLock {
public:
  void Share(ToolRun& run) const {
    const std::string variable = SelectedRunner().LockDirectoryVariable();
    if (!variable.empty()) {
      run.environment.emplace_back(variable, Directory.Path().string());
    }
  }

private:
  RunDirectory Directory;
};

} // namespace e2e
