// What a run did that a board would not forgive: the anomalies the simulated
// board noted in its trace ("anomaly": kind), and packets on the wire that
// differ from the sector streams of the image the tool was given. A run
// fails on any of them unless its case names the kind as expected.
//
// The board's kinds (sim/README.md, Trace): wrong_field, unmapped_register,
// foreign_chip (a chip other than the board's own mapped, read or written:
// another vendor's chip in the same machine), uncalled_export, early_unload,
// never_freed, and the receiver's packet_length, read_length, stream_cut,
// bad_trailer and checksum_unread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/trace.h"

namespace e2e {

struct Anomaly {
  std::string kind;
  std::string detail;
};

// A packet write whose bytes differ from the image's sector stream: data,
// trailer or filler bytes (0 past the 0x7000 bytes the tool holds), or a
// packet out of its place.
inline constexpr char WirePacket[] = "wire_packet";

// The anomalies of one run, in trace order, then the first packet on the
// wire that differs from the image (when image is given).
std::vector<Anomaly> FindAnomalies(const Trace& trace, const std::vector<uint8_t>* image);

// One line per anomaly of a kind not expected, and per expected kind that
// did not occur.
std::vector<std::string> AnomalyProblems(const std::vector<Anomaly>& anomalies, const std::set<std::string>& expected);

} // namespace e2e
