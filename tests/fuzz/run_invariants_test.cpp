// The invariants the drivers' answers fuzz target checks after each run
// (fuzz/run_invariants.h): a run as the tool makes it passes, and each
// way of breaking one is caught.
#include "fuzz/run_invariants.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Builds complete records of a run (driver call trace, console text, exit status), hands them to
// fuzz::CheckRun and looks at the problems it returns. UpdateRun and VersionRun start out
// consistent, so an untouched one must give an empty list. The negative tests take a fresh run,
// alter part of it through a small function, and then require a problem containing a given text.
// Trace edits go by position, so they depend on the order in which UpdateRun's constructor pushes
// its entries.
constexpr size_t SectorSize = 4096;
constexpr size_t PacketSize = 10;
// A sector's stream is its 4096 bytes plus one closing 0xF1, 4097 in all, which takes 410 packets
// of 10 with the last one padded.
constexpr size_t Packets = 410;
const std::string Banner = "\t=== Zorb your VORTEL VGA v0.0 ===\n";
// Ends in four dots; the "three dots" case below relies on that count being what an NVIDIA run
// prints.
const std::string SectorLine = "\tFirmware sector 1 updating....";
const std::string Verdict = "         *** Firmware updated Success ***\n\n \t   [ Re-Start the Compucter ]\n";

// Two lowercase digits per byte, high half first, so 12 becomes "0c"; no bytes give an empty
// string.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t byte : bytes) {
    hex += Digits[byte >> 4];
    hex += Digits[byte & 15];
  }
  return hex;
}

// A one-sector update on an NVIDIA board as the tool makes it.
struct UpdateRun {
  std::vector<uint8_t> image = std::vector<uint8_t>(SectorSize);
  std::vector<nlohmann::json> trace;
  std::string output = Banner + SectorLine + " Success\n" + Verdict;
  int status = 0;

  // The trace gets four setup calls at indexes 0 to 3, the packets at 4 to 413 and the checksum
  // read at 414. Adding or moving an entry here shifts the indexes the test cases edit.
  UpdateRun() {
    uint8_t sum = 0;
    for (size_t i = 0; i < image.size(); ++i) {
      image[i] = static_cast<uint8_t>(i * 7 + 1);
      // The cast keeps the sum modulo 256, since the read answers with a single byte.
      sum = static_cast<uint8_t>(sum + image[i]);
    }
    trace.push_back({{"call", "FindVGAChip"}, {"vendorId", 0x10DE}, {"result", 1}});
    trace.push_back({{"call", "GetVGAMMIOAddress"}, {"result", 1}});
    trace.push_back({{"call", "GetDWORDVGAMMIOData"}, {"offset", 0xE280}});
    trace.push_back({{"call", "WriteDWORDVGAMMIOData"}, {"offset", 0xE280}});
    for (size_t k = 0; k < Packets; ++k) {
      std::vector<uint8_t> packet(PacketSize, 0);
      for (size_t m = 0; m < PacketSize; ++m) {
        const size_t position = k * PacketSize + m;
        // The end marker is tested first, and the image is indexed only below SectorSize. The last
        // packet (k = 409) covers positions 4090 to 4099: six image bytes, 0xF1 at 4096, then
        // three zeros.
        packet[m] = position == SectorSize ? 0xF1 : position < SectorSize ? image[position] : 0;
      }
      trace.push_back({{"call", "NvAPI_I2CWriteEx"}, {"data", Hex(packet)}, {"status", 0}});
    }
    trace.push_back({{"call", "NvAPI_I2CReadEx"}, {"data", Hex({sum})}, {"status", 0}});
  }

  // Evaluates the fields as they stand at the call, so a case must finish its edits before asking.
  std::vector<std::string> Problems() const {
    return fuzz::CheckRun(
        {.update = true, .image = image, .boardVendor = 1, .exitStatus = status, .output = output, .trace = &trace});
  }
};

// A version query on an NVIDIA board whose receiver answers 12.
struct VersionRun {
  // The data byte "0c" is the 12 that the console line below shows; the two have to agree.
  std::vector<nlohmann::json> trace = {{{"call", "FindVGAChip"}, {"vendorId", 0x10DE}, {"result", 1}},
                                       {{"call", "NvAPI_I2CReadEx"}, {"data", "0c"}, {"status", 0}}};
  std::string output = Banner + " === Flash Receiver Version 12 ===\n";
  int status = 0;

  std::vector<std::string> Problems() const {
    return fuzz::CheckRun({.boardVendor = 1, .exitStatus = status, .output = output, .trace = &trace});
  }
};

// Each problem list holds one that mentions the text.
void ExpectMentioned(const std::vector<std::string>& problems, const char* mentions) {
  // A fatal failure here leaves only this helper, so a caller's loop still goes on to its next
  // case.
  ASSERT_FALSE(problems.empty());
  bool mentioned = false;
  for (const std::string& problem : problems) {
    mentioned = mentioned || problem.find(mentions) != std::string::npos;
  }
  EXPECT_TRUE(mentioned) << testing::PrintToString(problems);
}

TEST(RunInvariants, ARunAsTheToolMakesItPasses) {
  EXPECT_EQ(UpdateRun().Problems(), std::vector<std::string>{});
  EXPECT_EQ(VersionRun().Problems(), std::vector<std::string>{});
  // A failed update is also a consistent run, provided the console says FAIL without the verdict
  // and the exit status is 1.
  UpdateRun failed;
  failed.output = Banner + SectorLine + " FAIL\n";
  failed.trace.back()["data"] = "00";
  failed.status = 1;
  EXPECT_EQ(failed.Problems(), std::vector<std::string>{});
}

TEST(RunInvariants, EachWayOfBreakingOneIsCaught) {
  struct Case {
    const char* name;
    std::function<void(UpdateRun&)> breakIt;
    const char* mentions;
  };
  // Index of the checksum read: 4 setup calls + 410 packets = 414. The entry before it, 413, is
  // the last packet.
  const size_t read = 4 + Packets;
  const Case cases[] = {
      {"a read that delivered nothing, reported Success", [&](UpdateRun& r) { r.trace[read]["data"] = ""; },
       "reported Success"},
      {"a read that failed, reported Success", [&](UpdateRun& r) { r.trace[read]["status"] = -1; }, "reported Success"},
      {"no read at all, reported Success", [&](UpdateRun& r) { r.trace.pop_back(); }, "reported Success"},
      {"the Success verdict after a failed sector",
       [](UpdateRun& r) { r.output = Banner + SectorLine + " FAIL\n" + Verdict; }, "console"},
      {"a line the tool does not print", [](UpdateRun& r) { r.output += "hello\n"; }, "console"},
      {"three dots on an NVIDIA board",
       [](UpdateRun& r) { r.output = Banner + "\tFirmware sector 1 updating... Success\n" + Verdict; }, "dots"},
      {"a register read before the chip was found", [](UpdateRun& r) { std::swap(r.trace[0], r.trace[2]); }, "no chip"},
      {"the other vendor's chip asked for", [](UpdateRun& r) { r.trace[0]["vendorId"] = 0x1002; }, "FindVGAChip asked"},
      {"a packet after a failed packet write", [](UpdateRun& r) { r.trace[4]["status"] = -1; },
       "after a failed packet write"},
      {"a packet that is not the image's", [](UpdateRun& r) { r.trace[5]["data"] = "00000000000000000000"; },
       "not the image's"},
      {"a read in the middle of a sector's packets", [&](UpdateRun& r) { std::swap(r.trace[read], r.trace[read - 1]); },
       "middle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new run for each case keeps one case's edits out of the next.
    UpdateRun run;
    c.breakIt(run);
    ExpectMentioned(run.Problems(), c.mentions);
  }
}

// 0 only for a whole update, verified, and a version that was read; the
// other paths each with their own status.
TEST(RunInvariants, AnExitStatusTheConsoleDoesNotCallForIsCaught) {
  // The console text for a version read that failed: the not-found message, followed by a version
  // of 0.
  const std::string failedRead =
      Banner + "    Flash Receiver Version is not found.\n" + " === Flash Receiver Version 0 ===\n";
  // Except for the case that sets status to 1, these leave it at its initial 0 and change the
  // trace, console or image so that 0 no longer fits.
  const struct {
    const char* name;
    std::function<void(UpdateRun&)> breakIt;
  } updates[] = {
      {"0 after a failed last sector",
       [](UpdateRun& r) {
         r.output = Banner + SectorLine + " FAIL\n";
         r.trace.back()["data"] = "00";
       }},
      {"1 after the Success verdict", [](UpdateRun& r) { r.status = 1; }},
      {"0 after a failed packet write",
       [](UpdateRun& r) {
         // Keeps the four setup calls and the first packet, which then becomes the failed write
         // that ends the run.
         r.trace.resize(5);
         r.trace[4]["status"] = -1;
         r.output = Banner + "\tFirmware can not be downloaded\n";
       }},
      {"0 after the KAV.DLL message",
       [](UpdateRun& r) {
         r.trace.clear();
         r.output = "Can not initial KAV\n";
       }},
      {"0 for an image without a whole sector",
       [](UpdateRun& r) {
         // With 100 bytes there is no full 4096-byte sector to send, so the trace is cut back to
         // the setup calls.
         r.image.resize(100);
         r.trace.resize(4);
         r.output = Banner;
       }},
  };
  for (const auto& c : updates) {
    SCOPED_TRACE(c.name);
    UpdateRun run;
    c.breakIt(run);
    ExpectMentioned(run.Problems(), "exit status");
  }
  VersionRun notFound;
  notFound.trace.back()["status"] = -1;
  notFound.output = failedRead;
  // The status is still 0 here, while the console reports that no version was found.
  ExpectMentioned(notFound.Problems(), "exit status 0 where");
  // The console shows a version the read never delivered.
  VersionRun readFailed;
  // The output still shows version 12 and the data is still "0c"; the failed status alone must be
  // enough to reject the run.
  readFailed.trace.back()["status"] = -1;
  ExpectMentioned(readFailed.Problems(), "read did not succeed");
}

} // namespace
