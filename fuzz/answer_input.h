// How the drivers' answers fuzz target reads one input: the command line,
// the board, the firmware image and then what the simulated drivers and
// KAV.DLL answer, call by call.
//
//   byte 0      command: bit 0 set runs the update with the image "fw.bin",
//               clear the version query (no argument); bit 1 set: the run
//               writes a diagnostic log (RXFLASH_LOG)
//   byte 1      board: bits 0-1 the vendor (0 and 3 NVIDIA, 1 AMD, 2 none:
//               NVAPI counts no GPU and atipdlxx.dll is not installed);
//               bit 2: the machine also holds the other vendor's chip, and
//               atipdlxx.dll is installed on an NVIDIA board; bit 3:
//               atipdlxx.dll lacks ATIDL_WriteAndReadI2CEx
//   byte 2      image: bits 0-2 the whole sectors (0, 0, 0, 1, 1, 1, 2, 3);
//               bit 3: 100 bytes more; bit 4: each sector sums to its own
//               byte 4090; bits 5-7 the pattern
//   then        answers of 6 bytes each: the answer point's ordinal among
//               all the points of the run (2 bytes, little-endian) and the
//               value (4 bytes, little-endian, signed). A number point
//               answers the value; a string point gets value bits 0-7 bytes
//               (up to its field's size, unterminated when that many) of the
//               character in bits 8-15. Points without an answer give the
//               natural one; a later answer for the same point wins.
// A shorter input reads as if filled with zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fuzz {

enum class Vendor : uint8_t { Nvidia, Amd, None };

struct AnswerInput {
  bool update = false;
  bool logged = false;
  Vendor vendor = Vendor::Nvidia;
  bool bothChips = false;
  bool lacksI2cEntry = false;
  int32_t sectors = 0;
  bool tail = false;
  bool sumsAtPacketStart = false;
  uint8_t pattern = 0;
  std::map<uint32_t, int32_t> answers; // by answer point ordinal
};

inline constexpr size_t AnswerInputHeader = 3;
inline constexpr size_t AnswerRecordSize = 6;

AnswerInput DecodeAnswerInput(const uint8_t* data, size_t size);

// The opposite, for writing seeds and regression inputs.
std::vector<uint8_t> EncodeAnswerInput(const AnswerInput& input);

// The image file's bytes for that input.
std::vector<uint8_t> AnswerInputImage(const AnswerInput& input);

// The string a string point answers for a value.
std::string AnswerText(int32_t value);

} // namespace fuzz
