#include "sim/i2c_capture.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace sim {

namespace {

// libpcap's headers still call link type 209 by its first use (IPMB); it is
// I2C with the Linux pseudo-header in Wireshark and in tcpdump.org's list.
constexpr int I2cLinuxLinkType = DLT_IPMB_LINUX;
static_assert(I2cLinuxLinkType == 209);

// The pseudo-header: the bus number, then the flags word big-endian, whose
// bit 0 is the Linux read flag.
constexpr uint32_t ReadFlag = 1;
constexpr uint8_t BusNumber = 0;

// Longer records are cut to this length, their full length kept.
constexpr int SnapLength = 65535;

} // namespace

I2cCapture::~I2cCapture() {
  Close();
}

void I2cCapture::Close() {
  if (dumper_ != nullptr) {
    pcap_dump_close(dumper_);
    dumper_ = nullptr;
  }
  if (dead_ != nullptr) {
    pcap_close(dead_);
    dead_ = nullptr;
  }
}

void I2cCapture::Restart(const std::string& path) {
  Close();
  if (path.empty()) {
    return;
  }
  dead_ = pcap_open_dead(I2cLinuxLinkType, SnapLength);
  if (dead_ == nullptr) {
    std::fprintf(stderr, "simboard: no I2C capture: libpcap refused link type %d\n", I2cLinuxLinkType);
    return;
  }
  dumper_ = pcap_dump_open(dead_, path.c_str());
  if (dumper_ == nullptr) {
    std::fprintf(stderr, "simboard: cannot write the I2C capture: %s\n", pcap_geterr(dead_));
  }
}

void I2cCapture::Add(const CapturedTransfer& transfer) {
  if (dumper_ == nullptr) {
    return;
  }
  const uint32_t flags = transfer.Read ? ReadFlag : 0;
  // The record's address is already shifted left; the read bit fills bit 0.
  const auto addressByte = static_cast<uint8_t>(transfer.DeviceAddress | (transfer.Read ? 1 : 0));
  std::vector<uint8_t> record{BusNumber,
                              static_cast<uint8_t>(flags >> 24),
                              static_cast<uint8_t>(flags >> 16),
                              static_cast<uint8_t>(flags >> 8),
                              static_cast<uint8_t>(flags),
                              addressByte};
  if (transfer.Acknowledged) {
    record.insert(record.end(), transfer.Data.begin(), transfer.Data.end());
  }

  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(transfer.Time).count();
  pcap_pkthdr header{};
  header.ts.tv_sec = static_cast<time_t>(micros / 1'000'000);
  header.ts.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
  header.caplen = static_cast<bpf_u_int32>(std::min<size_t>(record.size(), SnapLength));
  header.len = static_cast<bpf_u_int32>(record.size());
  pcap_dump(reinterpret_cast<u_char*>(dumper_), &header, record.data());
  // Complete after every record, like the trace, also when the process ends abruptly.
  pcap_dump_flush(dumper_);
}

} // namespace sim
