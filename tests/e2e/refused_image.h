// The end of an update whose image the tool cannot use: after the set-up
// output, its one line, exit status -1, no key wait and nothing sent.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/exit_statuses.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/trace.h"

namespace e2e {

// The run's input must not be empty, so that a key wait would show.
inline void ExpectImageRefused(const ToolResult& result, const std::string& output) {
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.output, output);
  EXPECT_EQ(result.exitStatus, StatusImageUnusable);
  EXPECT_FALSE(result.inputRead);
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(I2cTransfers(result.trace).empty());
}

} // namespace e2e
