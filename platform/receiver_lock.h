// One run of the tool at a time reaches the receiver. Two runs whose traffic
// interleaves switch the link under each other's feet and leave the
// receiver with a mixture of two images, or of an image and a version query.
// So a command that touches the bus first takes a lock that every logon
// session of the machine shares, and keeps it until the process ends: the
// system releases it then, however the process ends, so a run that crashed
// or was killed never blocks the next one.
//
// On Windows the lock is a named mutex in the Global\ namespace; on POSIX
// (the simulated board's build) an flock on rxflash.lock in TMPDIR, else
// /tmp. Under Wine the machine is the prefix: its server keeps the named
// objects.
#pragma once

#include <cstdint>

enum class ReceiverLock : uint8_t {
  Taken,       // this run holds it until the process ends
  Held,        // another run of the tool holds it: touch nothing
  Unavailable, // the system would not make it for another reason: the run goes on without it
};

// Takes the lock without waiting, once per run. The log says the outcome,
// and for Unavailable the call that failed and the system's reason.
ReceiverLock TakeReceiverLock();
