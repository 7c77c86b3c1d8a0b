/*
 * Compares what a finished run sent, read back and left in flash with what the image calls for,
 * and checks pauses between trace times. Failures are reported through GoogleTest. An ASSERT
 * leaves only the function it stands in, so a caller goes on after it unless it checks for the
 * failure itself.
 */
#include "tests/e2e/update_checks.h"

#include <gtest/gtest.h>

#include "tests/e2e/firmware_images.h"

namespace e2e {
namespace {

// Where the sector's trailer byte sits in its last packet.
constexpr size_t TrailerPosition = 6;
// The simulated clock counts whole milliseconds; a capture keeps microseconds.
constexpr double SimulatedClockResolution = 0.001;

} // namespace

void ExpectImageFlashed(const ToolResult& result, const std::vector<uint8_t>& image) {
  // Integer division drops a partial last sector, so the counts below expect no packets for it.
  const size_t sectors = image.size() / SectorBytes;
  std::vector<I2cTransfer> writes;
  std::vector<I2cTransfer> reads;
  for (const I2cTransfer& transfer : I2cTransfers(result.trace)) {
    (transfer.write ? writes : reads).push_back(transfer);
  }
  // The counts must match before the loop, which computes indices into both lists from the sector
  // number.
  ASSERT_EQ(writes.size(), sectors * PacketsPerSector);
  ASSERT_EQ(reads.size(), sectors);
  for (size_t sector = 0; sector < sectors; ++sector) {
    for (size_t k = 0; k < PacketsPerSector; ++k) {
      // Checked for every packet first, since the trailer lookup and the iterator range below need
      // a last packet of full length.
      ASSERT_EQ(writes[sector * PacketsPerSector + k].data.size(), PacketBytes)
          << "sector " << sector << " packet " << k;
    }
    const I2cTransfer& last = writes[sector * PacketsPerSector + PacketsPerSector - 1];
    // The trailer counts up from 0xF1: sector 0 has 0xF1, sector 2 has 0xF3.
    EXPECT_EQ(last.data[TrailerPosition], static_cast<uint8_t>(0xF1 + sector)) << "sector " << sector;
    // The filler bytes: the file's bytes 4097 to 4099 of the sector, 0 past its end
    // and past the 0x7000 bytes the tool holds.
    const std::vector<uint8_t> stream = SectorStream(image, sector);
    // In a ten-byte packet the trailer is at index 6, which leaves indices 7 to 9 to match the
    // stream's last three bytes.
    EXPECT_EQ(std::vector<uint8_t>(last.data.begin() + TrailerPosition + 1, last.data.end()),
              std::vector<uint8_t>(stream.end() - 3, stream.end()))
        << "sector " << sector;
    EXPECT_EQ(reads[sector].data, std::vector<uint8_t>{SectorSum(image, sector)}) << "sector " << sector;
  }
  const std::vector<uint8_t> expected = WholeSectors(image);
  // Keeps std::equal from reading past the end of a shorter flash; bytes beyond the expected
  // sectors are not compared.
  ASSERT_GE(result.flash.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), result.flash.begin()));
}

void ExpectPause(const ToolResult& run, double from, double to, double milliseconds) {
  if (run.simulatedClock) {
    EXPECT_NEAR(to - from, milliseconds, SimulatedClockResolution) << "from " << from << " ms (simulated clock)";
  } else {
    // Real time gets 1 ms of slack: for a pause of 2000, a difference of 1999 still passes.
    EXPECT_GE(to - from, milliseconds - 1) << "from " << from << " ms";
  }
}

double TimeOfWrite(const Trace& trace, uint32_t offset, uint32_t value) {
  for (const RegisterAccess& access : RegisterAccesses(trace)) {
    if (access.write && access.offset == offset && access.value == value) {
      return access.time;
    }
  }
  // Marks the test failed but does not stop it; the caller goes on with time 0.
  ADD_FAILURE() << "no write of " << value << " to register " << offset;
  return 0;
}

std::vector<size_t> ReadIndices(const std::vector<I2cTransfer>& transfers) {
  std::vector<size_t> indices;
  for (size_t i = 0; i < transfers.size(); ++i) {
    if (!transfers[i].write) {
      indices.push_back(i);
    }
  }
  return indices;
}

} // namespace e2e
