/*
 * Makes patterned images and works out from them the sums, packet streams and flash contents to
 * expect.
 */
#include "tests/e2e/firmware_images.h"

#include <algorithm>

namespace e2e {

std::vector<uint8_t> PatternImage(size_t size, uint8_t seed) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) {
    const size_t sector = i / SectorBytes;
    // At the same offset one sector on, the value grows by 16 + 31 = 47, as 4096 * 7 is 0 modulo
    // 256.
    image[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + sector * 31 + seed);
  }
  return image;
}

uint8_t SectorSum(const std::vector<uint8_t>& image, size_t sector) {
  uint8_t sum = 0;
  for (size_t i = 0; i < SectorBytes; ++i) {
    sum = static_cast<uint8_t>(sum + image.at(sector * SectorBytes + i));
  }
  return sum;
}

void MatchSumToLastPacketStart(std::vector<uint8_t>& image, size_t sector) {
  const size_t start = sector * SectorBytes;
  // With the others summing to 0x30 and byte 4090 at 0x10, the first byte becomes 0xE0 and the sum
  // 0x10.
  const uint8_t othersSum = static_cast<uint8_t>(SectorSum(image, sector) - image.at(start));
  image.at(start) = static_cast<uint8_t>(image.at(start + 4090) - othersSum);
}

std::vector<uint8_t> SectorStream(const std::vector<uint8_t>& file, size_t sector) {
  constexpr size_t HeldBytes = 0x7000;
  const size_t held = std::min(file.size(), HeldBytes);
  std::vector<uint8_t> stream(StreamBytes);
  for (size_t p = 0; p < StreamBytes; ++p) {
    const size_t offset = sector * SectorBytes + p;
    stream[p] = offset < held ? file[offset] : 0;
  }
  // Replaces the next sector's first byte, which the loop put here.
  stream[SectorBytes] = static_cast<uint8_t>(0xF1 + sector);
  return stream;
}

std::vector<uint8_t> WholeSectors(const std::vector<uint8_t>& image) {
  // Integer division drops a partial sector: 5000 bytes give 4096.
  return {image.begin(), image.begin() + static_cast<std::ptrdiff_t>(image.size() / SectorBytes * SectorBytes)};
}

} // namespace e2e
