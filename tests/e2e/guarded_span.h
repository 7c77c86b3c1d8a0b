// Checks of an update's guarded span (platform/update_guard.h): where the
// runner logs the thread execution state, it is set just before the first
// packet and cleared on the way out of the span; and what an update shows
// when an event reached it inside the span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/tool_run.h"
#include "tests/e2e/trace.h"

namespace e2e {

inline constexpr char ExecutionStateSet[] = "NtSetThreadExecutionState (0x80000001,";
inline constexpr char ExecutionStateCleared[] = "NtSetThreadExecutionState (0x80000000,";

// Has the run log the execution state among the trace, where the runner can.
void LogExecutionState(ToolRun& run);

// Positions in the trace of the first I2C transfer (its size when there is
// none) and of the last I2C transfer or register write (0 when none): what
// the span must hold between its start and its end.
struct TransferBounds {
  size_t first;
  size_t last;
};
TransferBounds Transfers(const Trace& trace);

// Where the runner logs the execution state: it was set once, before the
// first I2C transfer, and cleared once, after the last I2C transfer and the
// last register write (the NVIDIA link closed).
void ExpectSpanAroundTransfers(const ToolResult& result);

// Where the runner logs it: the execution state never changed.
void ExpectNoSpan(const ToolResult& result);

// The board left as at the end of an update: the NVIDIA link closed,
// KAV.DLL released by the tool itself (not at the process's exit), and the
// span held the transfers.
void ExpectLeftClosed(const ToolResult& result, bool nvidia);

// An update that an event reached in its first sector went on as if nothing
// had happened: it printed output (the whole update's, to the verdict),
// ended by itself with status 0 after the key wait, which read its line; the image is in
// the receiver's flash, the NVIDIA link closed, KAV.DLL released by the
// close-out, and the span held the transfers.
void ExpectCompleteUpdate(const ToolResult& result, bool nvidia, const std::vector<uint8_t>& image,
                          const std::string& output);

// An update that an event reached in its first sector stopped after it: it
// printed output (that sector's line complete), sent no packet of the
// second sector and ended by itself with status 1 (not every sector
// written), without a key wait; the first sector
// is in the receiver's flash, the NVIDIA link closed, KAV.DLL released by
// the tool itself, and the span held the transfers.
void ExpectStopAfterFirstSector(const ToolResult& result, bool nvidia, const std::vector<uint8_t>& image,
                                const std::string& output);

} // namespace e2e
