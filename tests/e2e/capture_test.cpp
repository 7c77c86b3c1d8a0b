// The board's I2C capture as Wireshark's own reader, tshark, decodes it: the
// transfers of the trace, in order, each stamped with the run's clock, the
// unacknowledged ones as the address byte alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "tests/e2e/firmware_images.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/trace.h"
#include "tests/e2e/update_checks.h"

namespace e2e {
namespace {

constexpr char CaptureFile[] = "capture.pcap";
// How tshark picks the failed transfers out of a capture (docs/testing.md's filter).
constexpr char FailedFilter[] = "data.len == 1";

struct Frame {
  double time = 0; // milliseconds since the board started
  std::string bus;
  std::string address;       // the 7-bit address, as tshark shows it: 0x11
  std::string flags;         // the pseudo-header's flags word: 0x00000001 on reads
  std::vector<uint8_t> data; // the address byte, then the data
};

// tshark's "seconds.nanoseconds" as milliseconds, through whole nanoseconds,
// so that a time the board kept in whole milliseconds comes out exact.
double Milliseconds(const std::string& seconds) {
  const size_t point = seconds.find('.');
  std::string fraction = point == std::string::npos ? "" : seconds.substr(point + 1);
  fraction.resize(9, '0');
  const long long nanoseconds = std::stoll(seconds.substr(0, point)) * 1000000000LL + std::stoll(fraction);
  return static_cast<double>(nanoseconds) / 1e6;
}

// tshark's reading of the capture, one frame per record, restricted to a
// display filter when one is given.
std::vector<Frame> Decode(const std::filesystem::path& capture, const std::string& filter = "") {
  std::string command = "tshark -r '" + capture.string() + "'";
  if (!filter.empty()) {
    command += " -Y '" + filter + "'";
  }
  command += " -T fields -E separator=, -e frame.time_epoch -e i2c.bus -e i2c.addr -e i2c.flags -e data.data"
             " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start tshark";
    return {};
  }
  std::string text;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    text.append(buffer, got);
  }
  EXPECT_EQ(pclose(pipe), 0) << command << " failed (tshark is the Debian package tshark)";

  std::vector<Frame> frames;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string seconds, data;
    Frame frame;
    std::getline(fields, seconds, ',');
    std::getline(fields, frame.bus, ',');
    std::getline(fields, frame.address, ',');
    std::getline(fields, frame.flags, ',');
    std::getline(fields, data, ',');
    frame.time = Milliseconds(seconds);
    frame.data = HexBytes(data);
    frames.push_back(std::move(frame));
  }
  return frames;
}

// The receiver's 7-bit address, and the address byte on the bus: the 7-bit
// address shifted left by one, with the read bit (0x22 writing, 0x23 reading).
constexpr char ReceiverAddress[] = "0x11";
constexpr uint8_t WriteAddressByte = 0x22;
constexpr uint8_t ReadAddressByte = 0x23;

// The frame tshark should show for the transfer.
void ExpectFrameOf(const Frame& frame, const I2cTransfer& transfer, size_t index) {
  std::vector<uint8_t> expected{transfer.write ? WriteAddressByte : ReadAddressByte};
  if (transfer.acknowledged) {
    expected.insert(expected.end(), transfer.data.begin(), transfer.data.end());
  }
  EXPECT_EQ(frame.bus, "0") << "transfer " << index;
  EXPECT_EQ(frame.address, ReceiverAddress) << "transfer " << index;
  EXPECT_EQ(frame.flags, transfer.write ? "0x00000000" : "0x00000001") << "transfer " << index;
  EXPECT_EQ(frame.data, expected) << "transfer " << index;
}

struct CapturedRun {
  ToolResult result;
  std::filesystem::path capture;
  std::vector<Frame> frames;
};

CapturedRun UpdateWithCapture(nlohmann::json scenario, const std::vector<uint8_t>& image) {
  scenario["capture"] = CaptureFile;
  CapturedRun run;
  run.result = RunTool({.arguments = {"fw.bin"},
                        .scenario = std::move(scenario),
                        .files = {{.name = "fw.bin", .bytes = image}},
                        .input = "xy"});
  EXPECT_TRUE(run.result.finished);
  run.capture = run.result.directory->Path() / CaptureFile;
  run.frames = Decode(run.capture);
  return run;
}

// A frame per transfer of the trace, each stamped when the bus finished the
// transfer: after the trace line of the one before, before its own.
void ExpectTraceInCapture(const std::vector<Frame>& frames, const std::vector<I2cTransfer>& transfers) {
  ASSERT_FALSE(transfers.empty());
  ASSERT_EQ(frames.size(), transfers.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    ExpectFrameOf(frames[i], transfers[i], i);
    EXPECT_LE(frames[i].time, transfers[i].time) << "transfer " << i;
    if (i > 0) {
      // The capture keeps microseconds.
      EXPECT_GE(frames[i].time, transfers[i - 1].time - 0.001) << "transfer " << i;
    }
  }
}

// What a reader of the capture sees of a two-sector update: 410 ten-byte
// writes to 0x11 per sector, then its one-byte checksum read 3.2 s after the
// sector's last write.
TEST(I2cCapture, ShowsEachSectorThenItsChecksumRead) {
  const std::vector<uint8_t> image = PatternImage(2 * SectorBytes, 0x3C);
  const CapturedRun run = UpdateWithCapture({{"vendor", "nvidia"}}, image);
  ExpectTraceInCapture(run.frames, I2cTransfers(run.result.trace));
  ASSERT_EQ(run.frames.size(), 2 * (PacketsPerSector + 1));
  for (size_t sector = 0; sector < 2; ++sector) {
    const size_t first = sector * (PacketsPerSector + 1);
    for (size_t k = 0; k < PacketsPerSector; ++k) {
      const Frame& write = run.frames[first + k];
      EXPECT_EQ(write.address, ReceiverAddress);
      EXPECT_EQ(write.flags, "0x00000000");
      EXPECT_EQ(write.data.size(), 1 + PacketBytes) << "sector " << sector << " packet " << k;
    }
    const Frame& read = run.frames[first + PacketsPerSector];
    EXPECT_EQ(read.address, ReceiverAddress);
    EXPECT_EQ(read.flags, "0x00000001");
    EXPECT_EQ(read.data, (std::vector<uint8_t>{ReadAddressByte, SectorSum(image, sector)}));
    ExpectPause(run.result, run.frames[first + PacketsPerSector - 1].time, read.time, 3200);
  }
  EXPECT_TRUE(Decode(run.capture, FailedFilter).empty());
}

struct FailureCase {
  const char* name;
  nlohmann::json scenario;
};

class I2cCaptureFailure : public testing::TestWithParam<FailureCase> {};

// A transfer the receiver did not acknowledge is the address byte alone, and
// docs/testing.md's filter finds exactly those.
TEST_P(I2cCaptureFailure, IsTheAddressByteAlone) {
  const CapturedRun run = UpdateWithCapture(GetParam().scenario, PatternImage(2 * SectorBytes));
  const std::vector<I2cTransfer> transfers = I2cTransfers(run.result.trace);
  ExpectTraceInCapture(run.frames, transfers);
  std::vector<double> failedTimes;
  for (size_t i = 0; i < transfers.size() && i < run.frames.size(); ++i) {
    if (!transfers[i].acknowledged) {
      failedTimes.push_back(run.frames[i].time);
    }
  }
  EXPECT_EQ(failedTimes.size(), 1u);
  std::vector<double> filteredTimes;
  for (const Frame& frame : Decode(run.capture, FailedFilter)) {
    filteredTimes.push_back(frame.time);
  }
  EXPECT_EQ(filteredTimes, failedTimes);
}

INSTANTIATE_TEST_SUITE_P(Faults, I2cCaptureFailure,
                         testing::Values(FailureCase{"AmdSecondChecksumRead",
                                                     {{"vendor", "amd"}, {"receiver", {{"fail_checksum_read", {1}}}}}},
                                         FailureCase{"NvidiaWrite",
                                                     {{"vendor", "nvidia"},
                                                      {"receiver", {{"fail_write", {{"sector", 0}, {"packet", 5}}}}}}}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

} // namespace
} // namespace e2e
