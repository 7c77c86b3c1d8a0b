#include "receiver/firmware_image.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/diagnostic_log.h"
#include "platform/sha256.h"

namespace {

void LogRefusal(const char* name, const char* result, long length) {
  LogEvent("image", {{"name", name}, {"size", static_cast<int64_t>(length)}, {"result", result}});
}

// The digest of what the tool holds of the file: all of it, unless the file
// has a tail past the seven sectors that is never sent.
void LogLoaded(const FirmwareImage& image, long length, long held) {
  if (!DiagnosticLogOn()) {
    return;
  }
  uint8_t digest[Sha256Size];
  char hex[2 * Sha256Size + 1] = "unknown";
  if (Sha256(image.Image, static_cast<size_t>(held), digest)) {
    for (size_t i = 0; i < Sha256Size; ++i) {
      (void)std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    }
  }
  LogEvent("image", {{"name", image.Name},
                     {"size", static_cast<int64_t>(length)},
                     {"read", static_cast<int64_t>(held)},
                     {"sectors", image.SectorCount},
                     {"sha256", hex}});
}

} // namespace

ImageLoadResult LoadFirmwareImage(const char* name, FirmwareImage& image) {
  // The name must fit the 16-byte field with its terminating NUL; a name cut
  // short could open another file.
  if (std::strlen(name) >= NameFieldSize) {
    LogEvent("image", {{"name", name}, {"result", "name too long"}});
    return ImageLoadResult::NameTooLong;
  }
  std::strncpy(image.Name, name, NameFieldSize);

  image.File = std::fopen(image.Name, "rb+");
  if (image.File == nullptr) {
    LogEvent("image", {{"name", image.Name}, {"result", "not found"}, {"reason", std::strerror(errno)}});
    return ImageLoadResult::NotFound;
  }

  // What the file does not cover keeps this initial content.
  std::memset(image.Image, 0, sizeof image.Image);
  image.Image[0] = 0xFF;
  const size_t bytesRead = std::fread(image.Image, 1, sizeof image.Image, image.File);

  // A stream that cannot seek (a pipe) cannot tell its position either: ftell's -1
  // stands for both failures.
  (void)std::fseek(image.File, 0, SEEK_END);
  const long length = std::ftell(image.File);
  const long wholeSectors = length < 0 ? 0 : length / SectorSize;
  if (wholeSectors > MaxSectors) {
    // The receiver holds seven sectors; anything sent past the image would
    // be flashed as firmware.
    (void)std::fclose(image.File); // only read
    image.File = nullptr;
    LogRefusal(image.Name, "too large", length);
    return ImageLoadResult::TooLarge;
  }
  // An I/O error or a file cut short meanwhile leaves the rest of the image
  // at its initial zeros; the checksums are computed from the same zeros, so
  // the receiver would agree and a corrupted image be flashed as a success.
  const long held = length < ImageSize ? length : ImageSize;
  if (held > 0 && bytesRead < static_cast<size_t>(held)) {
    (void)std::fclose(image.File); // only read
    image.File = nullptr;
    LogRefusal(image.Name, "read failed", length);
    return ImageLoadResult::ReadFailed;
  }
  image.SectorCount = static_cast<int32_t>(wholeSectors);
  LogLoaded(image, length, held < 0 ? 0 : held);
  return ImageLoadResult::Loaded;
}

void BuildSectorPacket(const FirmwareImage& image, int32_t sector, int32_t packetIndex, uint8_t* packet) {
  const int32_t sectorStart = sector * SectorSize;
  for (int32_t m = 0; m < PacketSize; ++m) {
    const int32_t position = packetIndex * PacketSize + m;
    const int32_t offset = sectorStart + position;
    if (position == SectorSize) {
      packet[m] = SectorTrailer(sector);
    } else if (offset >= 0 && offset < ImageSize) {
      packet[m] = image.Image[offset];
    } else {
      packet[m] = 0;
    }
  }
}

uint8_t SectorChecksum(const FirmwareImage& image, int32_t sector) {
  if (sector < 0 || sector >= MaxSectors) {
    return 0; // a sector past the image holds nothing but zeros
  }
  uint8_t sum = 0;
  const uint8_t* data = image.Image + static_cast<std::ptrdiff_t>(sector) * SectorSize;
  for (int32_t i = 0; i < SectorSize; ++i) {
    sum = static_cast<uint8_t>(sum + data[i]);
  }
  return sum;
}
