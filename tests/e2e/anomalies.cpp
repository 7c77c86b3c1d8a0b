/*
 * Turns a run's trace into a list of problems for a test to report. FindAnomalies gathers the
 * lines the board marked and, given an image, compares the packet writes with it; AnomalyProblems
 * then weighs the result against the kinds a case expects. An empty list means that both agree.
 */
#include "tests/e2e/anomalies.h"

#include <sstream>

#include "tests/e2e/firmware_images.h"

namespace e2e {
namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::ostringstream text;
  text << std::hex;
  for (uint8_t byte : bytes) {
    // The cast prints a number where a uint8_t would print as a character; the zero is added by
    // hand, so 0x0a gives "0a".
    text << (byte < 0x10 ? "0" : "") << static_cast<int>(byte);
  }
  return text.str();
}

// Packet writes, in order, against the streams of sectors 0, 1, ...: one
// anomaly for the first packet that differs, with the count of such packets.
void CheckWire(const Trace& trace, const std::vector<uint8_t>& image, std::vector<Anomaly>& anomalies) {
  size_t written = 0;
  size_t wrong = 0;
  std::string first;
  std::vector<uint8_t> stream; // of the sector the packets are in
  for (const I2cTransfer& transfer : I2cTransfers(trace)) {
    if (!transfer.write) {
      continue;
    }
    // A write's place comes from its count alone, with reads skipped: at 410 packets per sector,
    // the write after 410 others is sector 1, packet 0. One packet left out therefore shifts all
    // later ones.
    const size_t sector = written / PacketsPerSector;
    const size_t packet = written % PacketsPerSector;
    ++written;
    if (packet == 0) {
      stream = SectorStream(image, sector);
    }
    const std::vector<uint8_t> expected(stream.begin() + static_cast<std::ptrdiff_t>(packet * PacketBytes),
                                        stream.begin() + static_cast<std::ptrdiff_t>((packet + 1) * PacketBytes));
    // Comparing vectors also catches a packet of the wrong length.
    if (transfer.data != expected) {
      if (wrong++ == 0) {
        first = "sector " + std::to_string(sector) + " packet " + std::to_string(packet) + ": sent " +
                Hex(transfer.data) + ", the image gives " + Hex(expected);
      }
    }
  }
  if (wrong > 0) {
    anomalies.push_back({WirePacket, first + " (" + std::to_string(wrong) + " packets differ)"});
  }
}

} // namespace

std::vector<Anomaly> FindAnomalies(const Trace& trace, const std::vector<uint8_t>* image) {
  std::vector<Anomaly> anomalies;
  for (const nlohmann::json& line : trace) {
    if (line.contains("anomaly")) {
      anomalies.push_back({line.at("anomaly"), line.dump()});
    }
  }
  if (image != nullptr) {
    CheckWire(trace, *image, anomalies);
  }
  return anomalies;
}

std::vector<std::string> AnomalyProblems(const std::vector<Anomaly>& anomalies, const std::set<std::string>& expected) {
  std::vector<std::string> problems;
  std::set<std::string> seen;
  for (const Anomaly& anomaly : anomalies) {
    // Kinds are kept as a set, so an expected kind may occur many times, while each unexpected
    // anomaly gets its own line.
    seen.insert(anomaly.kind);
    if (expected.count(anomaly.kind) == 0) {
      problems.push_back("anomaly " + anomaly.kind + ": " + anomaly.detail);
    }
  }
  for (const std::string& kind : expected) {
    if (seen.count(kind) == 0) {
      problems.push_back("the expected anomaly " + kind + " did not occur");
    }
  }
  return problems;
}

} // namespace e2e
