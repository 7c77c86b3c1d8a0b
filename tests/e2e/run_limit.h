// What ends a run of the tool that does not end by itself. The bound is the
// processor time the run's processes use: a loaded machine makes a run take
// longer, not use more of the processor, so a run that is merely slow is
// never ended by it, while one that spins (a loop that never leaves a
// sector, pauses on the simulated clock that come back at once) meets it in
// seconds. A run that waits for ever without using the processor (a read
// that never returns, real pauses without end) meets the backstop instead:
// a wall-clock time far above the length of any run.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

namespace e2e {

// The costliest runs seen, those of the 32-bit build under the i386 Wine
// and qemu-user, use up to about 6 s of processor time; a native run under
// the sanitizers well under 1 s. Ten times the costliest.
inline constexpr std::chrono::seconds ProcessorTimeLimit{60};
// The longest runs seen, the updates of seven sectors in real time
// (natively and under the i386 Wine), took up to 72 s on a machine loaded by
// the test command and two busy loops (load average 15 to 20 on two cores);
// more than ten times that.
inline constexpr std::chrono::seconds WallBackstop{900};

// Processor time used so far by the process and every process below it
// (those it started and has not waited for yet; those it waited for count
// in its own figure), in milliseconds. The Wine server, which a run may
// start and which then serves every later run, is not counted.
long long ProcessTreeMilliseconds(pid_t process);

class RunLimit {
public:
  explicit RunLimit(pid_t process);
  // Empty while the run is within both bounds; otherwise which one it
  // passed, in words for the test's failure message.
  std::string Exceeded() const;

private:
  const pid_t Process;
  const std::chrono::steady_clock::time_point Start;
};

} // namespace e2e
