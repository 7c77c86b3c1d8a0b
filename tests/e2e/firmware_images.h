// Firmware images the end-to-end tests write, and what the receiver should
// make of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace e2e {

inline constexpr size_t SectorBytes = 4096;
// Each sector goes to the receiver as 410 writes of 10 bytes.
inline constexpr size_t PacketsPerSector = 410;
inline constexpr size_t PacketBytes = 10;
inline constexpr size_t StreamBytes = PacketsPerSector * PacketBytes;

// size bytes of a pattern that differs from sector to sector and from seed
// to seed, with every byte value occurring.
std::vector<uint8_t> PatternImage(size_t size, uint8_t seed = 0);

// The 8-bit sum of a sector's 4096 bytes.
uint8_t SectorSum(const std::vector<uint8_t>& image, size_t sector);

// Changes the sector's first byte so that its sum equals its byte 4090: the
// byte a packet buffer holds after the sector's last packet, so a failed
// checksum read that leaves the buffer alone would look like a match.
void MatchSumToLastPacketStart(std::vector<uint8_t>& image, size_t sector);

// The 4100 bytes the receiver should get for sector i of an image file: the
// sector's 4096 bytes, the trailer byte 0xF1 + i, then three filler bytes,
// the file's bytes at i * 4096 + 4097 to 4099. Bytes past the file's end,
// and past the 0x7000 bytes the tool holds (sector 6's filler bytes), are 0.
std::vector<uint8_t> SectorStream(const std::vector<uint8_t>& file, size_t sector);

// The image's whole sectors, as the receiver's flash should hold them.
std::vector<uint8_t> WholeSectors(const std::vector<uint8_t>& image);

} // namespace e2e
