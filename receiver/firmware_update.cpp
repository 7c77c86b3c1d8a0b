#include "receiver/firmware_update.h"

#include <cstdio>

#include "board/board_vendor.h"
#include "board/receiver_i2c.h"
#include "board/receiver_link.h"
#include "board/receiver_transactions.h"
#include "board/register_access.h"
#include "platform/console.h"
#include "platform/diagnostic_log.h"
#include "platform/update_guard.h"
#include "platform/win32_api.h"
#include "receiver/banner.h"
#include "receiver/exit_status.h"
#include "receiver/firmware_image.h"

namespace {

constexpr DWORD NvidiaStartPause = 2000;
constexpr DWORD AmdStartPause = 600;
constexpr int32_t NvidiaSectorDots = 4;
constexpr DWORD NvidiaDotPause = 800;
constexpr DWORD AmdBusyPause = 50;
// Busy tests after the first before a sector counts as failed: 10 seconds.
constexpr int32_t AmdBusyTestLimit = 200;

// Prints the sector's progress line and waits while the receiver stores the
// sector. False when an AMD receiver is still busy after the limit.
bool AwaitSector(bool nvidia, int32_t sector) {
  if (nvidia) {
    std::printf("\tFirmware sector %d updating", sector + 1);
    for (int32_t dot = 0; dot < NvidiaSectorDots; ++dot) {
      std::printf(".");
      Sleep(NvidiaDotPause);
    }
    return true;
  }
  bool busy = ReceiverBusy();
  int32_t polls = 1;
  std::printf("\tFirmware sector %d updating", sector + 1);
  for (int32_t test = 0; busy && test < AmdBusyTestLimit; ++test) {
    busy = ReceiverBusy();
    ++polls;
    std::printf(".");
    Sleep(AmdBusyPause);
  }
  LogEvent("busy", {{"sector", sector + 1}, {"polls", polls}, {"still_busy", busy}});
  return !busy;
}

void BeginGuard() {
  LogEvent("guard", {{"span", "begin"}});
  BeginGuardedSpan();
}

void EndGuard() {
  LogEvent("guard", {{"span", "end"}});
  EndGuardedSpan();
}

// What became of a sector: the packets that went out, the sum expected
// and the one read back (or why none was), how long it took.
void LogSector(int32_t sector, uint32_t started, uint8_t expected, const LogValue& read, bool matched) {
  LogEvent("sector", {{"number", sector + 1},
                      {"packets", PacketsPerSector},
                      {"expected", LogValue::Byte(expected)},
                      {"read", read},
                      {"milliseconds", LogMilliseconds() - started},
                      {"result", matched ? "Success" : "FAIL"}});
}

void PrintVerdict(bool nvidia, int32_t failedSectors) {
  if (failedSectors != 0) {
    std::printf("      *** Firmware updated FAIL ***\n");
    std::printf("\n \t[ Re-Start the Compucter and Try it again]\n");
  } else if (nvidia) {
    std::printf("         *** Firmware updated Success ***\n");
    std::printf("\n \t   [ Re-Start the Compucter ]\n");
  } else {
    std::printf("      *** Firmware updated Success ***\n");
    std::printf("\n \t[ Re-Start the Compucter ]\n");
  }
}

// False when the image cannot be used; the reason is printed.
bool ReportImageLoad(ImageLoadResult result) {
  switch (result) {
  case ImageLoadResult::Loaded:
    return true;
  case ImageLoadResult::NotFound:
    std::printf("\tFirmware is not found\n");
    return false;
  case ImageLoadResult::NameTooLong:
    std::printf("\tFirmware file name is too long\n");
    return false;
  case ImageLoadResult::TooLarge:
    std::printf("\tFirmware is too large\n");
    return false;
  case ImageLoadResult::ReadFailed:
    std::printf("\tFirmware can not be read\n");
    return false;
  }
  return false;
}

} // namespace

ExitStatus UpdateFirmware(const char* fileName) {
  const bool nvidia = BoardVendor == BoardVendorNvidia;

  if (!Kav.Load()) {
    std::printf("Can not initial KAV\n");
    return ExitStatus::NothingWritten;
  }
  if (!Kav.DetectChip()) {
    std::printf(nvidia ? "Can not find NVIDIA VGA\n" : "Can not find AMD VGA\n");
    return ExitStatus::NothingWritten;
  }
  MapChipRegisters();
  if (nvidia) {
    OpenReceiverLink();
  } else {
    SetAmdReceiverGpio();
    std::printf("AMD VGA GPIO...\n");
  }
  std::printf("%s\n", Banner);
  Sleep(nvidia ? NvidiaStartPause : AmdStartPause);

  FirmwareImage image;
  if (!ReportImageLoad(LoadFirmwareImage(fileName, image))) {
    return ExitStatus::ImageUnusable;
  }

  const int32_t lastSector = image.SectorCount - 1;
  uint8_t packet[PacketSize] = {};
  ReceiverTransaction transaction{};
  int32_t failedSectors = 0;
  if (lastSector >= 0) {
    BeginGuard();
  }
  bool stopped = false;
  int32_t sectorsSent = 0;
  for (int32_t sector = 0; sector <= lastSector && !stopped; ++sector) {
    const uint32_t started = LogMilliseconds();
    for (int32_t k = 0; k < PacketsPerSector; ++k) {
      BuildSectorPacket(image, sector, k, packet);
      SetPacketWrite(transaction, packet);
      if (!ReceiverWrite(I2cTypeExtended, &transaction.Info, &transaction.Extension, &transaction.Request)) {
        std::printf("\tFirmware can not be downloaded\n");
        LogEvent("sector", {{"number", sector + 1},
                            {"packets", k},
                            {"failed_packet", k + 1},
                            {"milliseconds", LogMilliseconds() - started},
                            {"result", "not downloaded"}});
        EndGuard();
        return ExitStatus::Incomplete;
      }
    }
    ++sectorsSent;
    const uint8_t checksum = SectorChecksum(image, sector);

    // A sector counts as written only when the receiver's own sum was read
    // back and matches.
    bool matched = false;
    LogValue read("not made: the receiver stayed busy");
    if (AwaitSector(nvidia, sector)) {
      // The read lands in the packet buffer, which still holds the last
      // packet's first byte, and that may equal the sum: a driver that
      // reports the read done but delivers nothing must not make a match.
      packet[0] = static_cast<uint8_t>(~checksum);
      SetChecksumRead(transaction, packet);
      if (ReceiverRead(I2cTypeExtended, &transaction.Info, &transaction.Extension, &transaction.Request)) {
        matched = packet[0] == checksum;
        read = LogValue::Byte(packet[0]);
      } else {
        std::printf("\tFirmware sector %d transfer FAIL...\n", sector + 1);
        read = "failed";
      }
    }

    if (matched) {
      std::printf(" Success\n");
    } else {
      ++failedSectors;
      std::printf(" FAIL\n");
    }
    LogSector(sector, started, checksum, read, matched);
    if (sector == lastSector) {
      LogEvent("verdict", {{"sectors", lastSector + 1},
                           {"failed", failedSectors},
                           {"result", failedSectors == 0 ? "Success" : "FAIL"},
                           {"printed", matched}});
      if (matched) {
        PrintVerdict(nvidia, failedSectors);
      }
    }
    // A closing console: no further sector, and no key wait.
    stopped = StopRequested();
    if (stopped) {
      LogEvent("stopped", {{"after_sector", sector + 1}, {"of", lastSector + 1}, {"key_wait", false}});
    }
    if (sector == lastSector || stopped) {
      if (nvidia) {
        CloseReceiverLink();
      }
      if (!stopped) {
        EndGuard();
        LogEvent("waiting", {{"for", "a key"}});
        WaitForKey();
      }
    }
  }

  Kav.Release();
  (void)std::fclose(image.File); // only read
  if (stopped) {
    EndGuard();
  }
  if (lastSector < 0) {
    // The file holds no whole sector: nothing of it was sent.
    return ExitStatus::ImageUnusable;
  }
  return failedSectors == 0 && sectorsSent == lastSector + 1 ? ExitStatus::Done : ExitStatus::Incomplete;
}
