// The exit statuses as a script reads them (README, docs/guide.md): what
// became of the receiver.
#pragma once

namespace e2e {

// The command did all it does: the update's every sector written and
// verified, the version read (NVIDIA) or the banner shown (AMD), the usage.
inline constexpr int StatusDone = 0;
// The update began sending the image and did not end with every sector
// verified: the receiver may hold part of it.
inline constexpr int StatusIncomplete = 1;
// Another rxflash holds the receiver.
inline constexpr int StatusReceiverInUse = 2;
// Nothing was written to the receiver.
inline constexpr int StatusNothingWritten = 3;
// The image file cannot be used, or holds no whole sector.
inline constexpr int StatusImageUnusable = -1;

} // namespace e2e
