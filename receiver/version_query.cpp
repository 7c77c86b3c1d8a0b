/*
 * Runs the version query from board setup to process exit. On NVIDIA the library is loaded, the
 * chip detected, its registers mapped and the link opened before the read, and the link is closed
 * before the library is released. The status starts as NothingWritten and becomes Done on success;
 * early failures return to the caller, the other paths end in EndRun.
 */
#include "receiver/version_query.h"

#include <cstdio>

#include "board/board_vendor.h"
#include "board/receiver_i2c.h"
#include "board/receiver_link.h"
#include "board/receiver_transactions.h"
#include "board/register_access.h"
#include "platform/console.h"
#include "platform/diagnostic_log.h"
#include "platform/win32_api.h"
#include "receiver/banner.h"
#include "receiver/exit_status.h"

namespace {

constexpr DWORD ReceiverStartPause = 2000;

} // namespace

ExitStatus QueryReceiverVersion() {
  uint8_t version[10] = {};
  ReceiverTransaction transaction{};
  // Done only once the version is read (NVIDIA) or the banner shown (AMD).
  ExitStatus status = ExitStatus::NothingWritten;

  if (BoardVendor == BoardVendorNvidia) {
    if (!Kav.Load()) {
      std::printf("Can not initial KAV\n");
      return ExitStatus::NothingWritten;
    }
    if (!Kav.DetectChip()) {
      std::printf("Can not find NVIDIA VGA\n");
      return ExitStatus::NothingWritten;
    }
    MapChipRegisters();
    OpenReceiverLink();
    std::printf("%s\n", Banner);
    Sleep(ReceiverStartPause);
    SetVersionRead(transaction, version);
    const bool read =
        ReceiverRead(I2cTypeExtended, &transaction.Info, &transaction.Extension, &transaction.Request) != 0;
    if (read) {
      status = ExitStatus::Done;
    } else {
      std::printf("    Flash Receiver Version is not found.\n");
    }
    // The buffer starts zeroed, so a failed read that delivers nothing shows version 0.
    std::printf(" === Flash Receiver Version %d ===\n", version[0]);
    LogEvent("version",
             {{"read", read}, {"byte", LogValue::Byte(version[0])}, {"shown", static_cast<int32_t>(version[0])}});
    CloseReceiverLink();
  } else if (BoardVendor == BoardVendorAmd) {
    std::printf("%s\n", Banner);
    Sleep(ReceiverStartPause);
    status = ExitStatus::Done;
  }

  // AMD and unsupported boards come here without a Load, so Release has to accept that.
  Kav.Release();
  LogEvent("waiting", {{"for", "a key"}});
  WaitForKey();
  EndRun(status);
}
