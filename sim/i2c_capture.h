// The I2C capture: every transaction the board's bus carried, as a pcap file
// that Wireshark and tshark read (link type 209, I2C with the Linux
// pseudo-header), stamped with the run's clock. Written through libpcap; a
// build without libpcap (the Windows one) writes no capture.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

struct pcap;
struct pcap_dumper;

namespace sim {

struct CapturedTransfer {
  std::chrono::steady_clock::duration Time; // since the run started
  // As the drivers' records carry it: the 7-bit bus address shifted left by
  // one (0x22 for the receiver at 0x11), which is the address byte of a write.
  uint32_t DeviceAddress;
  bool Read;
  bool Acknowledged;
  std::span<const uint8_t> Data; // written, or delivered by the read
};

class I2cCapture {
public:
  I2cCapture() = default;
  I2cCapture(const I2cCapture&) = delete;
  I2cCapture& operator=(const I2cCapture&) = delete;
  ~I2cCapture();

  // Ends the capture in progress and writes a new one to path from now on
  // (none when empty). A file that cannot be written is reported on standard
  // error, and the run goes on without a capture.
  void Restart(const std::string& path);

  // One record: the pseudo-header (bus 0, the read flag), the address byte
  // as the bus carries it (the 7-bit address, then the read bit) and, when the device acknowledged, the data. A
  // transfer that was not acknowledged is the address byte alone, as the bus carried it.
  void Add(const CapturedTransfer& transfer);

private:
  void Close();

  pcap* dead_ = nullptr;
  pcap_dumper* dumper_ = nullptr;
};

} // namespace sim
