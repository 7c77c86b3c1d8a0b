// The one-argument command: sends the image file to the receiver sector by
// sector, checks each sector's checksum, prints a line per sector and the
// verdict, and waits for a key.
#pragma once

#include "receiver/exit_status.h"

// Done only when every sector of the image was written and its sum read
// back; Incomplete once the image began to go out and that did not happen;
// NothingWritten when KAV.DLL or the chip is missing; ImageUnusable when the
// image file cannot be used (missing, not writable, name too long, too
// large, no whole sector). Needs a BoardVendor of NVIDIA or AMD.
ExitStatus UpdateFirmware(const char* fileName);
