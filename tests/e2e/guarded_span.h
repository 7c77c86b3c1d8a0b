// Checks of an update's guarded span (platform/update_guard.h): where the
// runner logs the thread execution state, it is set just before the first
// packet and cleared on the way out of the span.
#pragma once

#include "tests/e2e/tool_run.h"

namespace e2e {

inline constexpr char ExecutionStateSet[] = "NtSetThreadExecutionState (0x80000001,";
inline constexpr char ExecutionStateCleared[] = "NtSetThreadExecutionState (0x80000000,";

// Has the run log the execution state among the trace, where the runner can.
void LogExecutionState(ToolRun& run);

// Where the runner logs the execution state: it was set once, before the
// first I2C transfer, and cleared once, after the last I2C transfer and the
// last register write (the NVIDIA link closed).
void ExpectSpanAroundTransfers(const ToolResult& result);

// Where the runner logs it: the execution state never changed.
void ExpectNoSpan(const ToolResult& result);

} // namespace e2e
