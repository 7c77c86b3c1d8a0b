// What must hold after one run of the tool, whatever the drivers answered:
// the console text is the tool's own messages in an order it prints them; a
// sector is " Success" only when its checksum read, reported as done,
// delivered the sector's sum, and the Success verdict only when every sector
// was; no register is mapped, read or written but the board's own chip's,
// found first; nothing goes to the receiver after a failed packet write, and
// every packet is the image's, in its place, none after its sector's
// checksum read. The exit status is the one the console's course calls for:
// 0 for an update only when every sector ended in " Success" and the
// Success verdict followed, and for the version query on an NVIDIA board
// only when its version read succeeded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fuzz {

struct RunRecord {
  bool update = false;                                // the image was named on the command line
  std::vector<uint8_t> image;                         // the image file's bytes
  int32_t boardVendor = 0;                            // as the tool found it: 0 none, 1 NVIDIA, 2 AMD
  int exitStatus = 0;                                 // as the run ended, -1 as -1
  std::string output;                                 // standard output, byte for byte
  const std::vector<nlohmann::json>* trace = nullptr; // the simulated board's trace of the run
};

// One line per broken invariant; empty when all hold.
std::vector<std::string> CheckRun(const RunRecord& run);

} // namespace fuzz
