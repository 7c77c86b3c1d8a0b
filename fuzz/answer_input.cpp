/*
 * Converts fuzz bytes to an AnswerInput and back, and derives from the decoded settings the
 * firmware image and the strings that simulated drivers answer. Every byte sequence decodes to a
 * valid input, and the image depends on the settings alone, so a run can be repeated from its
 * bytes.
 */
#include "fuzz/answer_input.h"

namespace fuzz {
namespace {

constexpr int32_t SectorBytes = 4096;
constexpr int32_t SectorChoices[8] = {0, 0, 0, 1, 1, 1, 2, 3};
constexpr int32_t TailBytes = 100;
// The first byte of a sector's last packet: what the packet buffer holds
// when the sector's checksum read delivers nothing.
constexpr int32_t LastPacketStart = 4090;

} // namespace

AnswerInput DecodeAnswerInput(const uint8_t* data, size_t size) {
  uint8_t header[AnswerInputHeader] = {};
  for (size_t i = 0; i < AnswerInputHeader && i < size; ++i) {
    header[i] = data[i];
  }
  AnswerInput input;
  input.update = (header[0] & 1) != 0;
  input.logged = (header[0] & 2) != 0;
  // The fourth entry repeats NVIDIA so that each 2-bit value selects a vendor.
  constexpr Vendor Vendors[4] = {Vendor::Nvidia, Vendor::Amd, Vendor::None, Vendor::Nvidia};
  input.vendor = Vendors[header[1] & 3];
  input.bothChips = (header[1] & 4) != 0;
  input.lacksI2cEntry = (header[1] & 8) != 0;
  input.sectors = SectorChoices[header[2] & 7];
  input.tail = (header[2] & 8) != 0;
  input.sumsAtPacketStart = (header[2] & 16) != 0;
  input.pattern = static_cast<uint8_t>(header[2] >> 5);
  // An incomplete record at the end is ignored: 14 bytes hold the header, one record and 5 unused
  // bytes.
  for (size_t at = AnswerInputHeader; at + AnswerRecordSize <= size; at += AnswerRecordSize) {
    const uint32_t point = uint32_t{data[at]} | uint32_t{data[at + 1]} << 8;
    const uint32_t value = uint32_t{data[at + 2]} | uint32_t{data[at + 3]} << 8 | uint32_t{data[at + 4]} << 16 |
                           uint32_t{data[at + 5]} << 24;
    input.answers[point] = static_cast<int32_t>(value);
  }
  return input;
}

std::vector<uint8_t> EncodeAnswerInput(const AnswerInput& input) {
  uint8_t vendor = input.vendor == Vendor::Amd ? 1 : input.vendor == Vendor::None ? 2 : 0;
  // Picks an index that SectorChoices maps back to the same count, such as 3 for one sector; a
  // count above 3 is encoded as 3.
  uint8_t sectors = input.sectors == 0 ? 0 : input.sectors == 1 ? 3 : input.sectors == 2 ? 6 : 7;
  std::vector<uint8_t> bytes = {
      static_cast<uint8_t>((input.update ? 1 : 0) | (input.logged ? 2 : 0)),
      static_cast<uint8_t>(vendor | (input.bothChips ? 4 : 0) | (input.lacksI2cEntry ? 8 : 0)),
      static_cast<uint8_t>(sectors | (input.tail ? 8 : 0) | (input.sumsAtPacketStart ? 16 : 0) | input.pattern << 5)};
  for (const auto& [point, value] : input.answers) {
    const auto word = static_cast<uint32_t>(value);
    bytes.insert(bytes.end(),
                 {static_cast<uint8_t>(point), static_cast<uint8_t>(point >> 8), static_cast<uint8_t>(word),
                  static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)});
  }
  return bytes;
}

std::vector<uint8_t> AnswerInputImage(const AnswerInput& input) {
  std::vector<uint8_t> image(static_cast<size_t>(input.sectors * SectorBytes + (input.tail ? TailBytes : 0)));
  for (size_t i = 0; i < image.size(); ++i) {
    // The odd multiplier gives 256 different values in each run of 256 bytes. It contributes the
    // same bytes to every sector, since 4096 is a multiple of 256, so the term with 7 is what
    // makes the sectors differ.
    image[i] = static_cast<uint8_t>(i * (2 * input.pattern + 1) + i / SectorBytes * 7 + input.pattern);
  }
  if (input.sumsAtPacketStart) {
    // Byte 4091 evens out the sum so that it equals byte 4090.
    for (int32_t sector = 0; sector < input.sectors; ++sector) {
      const size_t start = static_cast<size_t>(sector * SectorBytes);
      uint8_t sum = 0;
      for (size_t i = 0; i < SectorBytes; ++i) {
        // Byte 4091 counts as 0 here because its value is still to be chosen. If the rest sums to
        // 0x30 and byte 4090 is 0x10, it becomes 0xE0, and the total wraps from 0x110 to 0x10.
        sum = static_cast<uint8_t>(sum + (i == LastPacketStart + 1 ? 0 : image[start + i]));
      }
      image[start + LastPacketStart + 1] = static_cast<uint8_t>(image[start + LastPacketStart] - sum);
    }
  }
  return image;
}

std::string AnswerText(int32_t value) {
  const auto word = static_cast<uint32_t>(value);
  // The low byte is the length and the next one the character: 0x4103 gives "AAA", and a low byte
  // of 0 gives an empty string.
  return std::string(word & 0xFF, static_cast<char>(word >> 8 & 0xFF));
}

} // namespace fuzz
