// The exit status of a run: what became of the receiver, for a script that
// runs the tool and has no screen to read the verdict from. Every path of
// the tool ends with one of these, through EndRun.
#pragma once

#include <cstdint>

enum class ExitStatus : int32_t {
  // The command did all it does: every sector of the image written and its
  // sum read back (the Success verdict); the version read (NVIDIA) or the
  // banner shown (AMD); the usage shown.
  Done = 0,
  // The update began sending the image and did not end with every sector
  // verified: a sector's sum differed or was not read, a packet write
  // failed, or the update stopped between sectors. The receiver may hold
  // part of the image.
  Incomplete = 1,
  // Another rxflash holds the receiver: nothing was done.
  ReceiverInUse = 2,
  // Nothing was written to the receiver, its firmware is as it was:
  // KAV.DLL, the chip or a supported board missing, the version not read,
  // or a command line the tool does not take.
  NothingWritten = 3,
  // The image file cannot be used, or holds no whole sector: nothing sent.
  ImageUnusable = -1,
};

// Logs the run's end with its status and ends the process through the
// runtime's normal exit (open files closed, KAV.DLL released).
[[noreturn]] void EndRun(ExitStatus status);
