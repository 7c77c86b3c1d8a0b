// The board's hold ("hold_until", "hold_at"): the tool waits at a known
// point of its run until a test has acted on it.
#pragma once

#include "sim/board.h"

namespace sim {

// At the scenario's hold point, the first time the tool reaches it: records
// a "hold" line and waits until the "hold_until" file exists, so that a test
// can act on the tool there and let it go on afterwards. A hold that
// outlasts its limit is noted as an anomaly, and the run goes on. Nothing
// at any other point, or without "hold_until".
void HoldIfAsked(Board& board, HoldPoint point);

} // namespace sim
