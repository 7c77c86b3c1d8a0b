/*
 * Judges a finished run by parsing its console text, then holding the exit status and the board's
 * trace against what was parsed. CheckRun picks ReadVersionQuery or ReadUpdate, which walk the
 * text with a Reader and fill a Console. CheckStatus runs only when the whole text was understood,
 * while CheckTraffic and CheckRegisters run in either case, so the Console they are compared with
 * may be filled only up to the point of an error.
 */
#include "fuzz/run_invariants.h"

#include <optional>
#include <string_view>

namespace fuzz {
namespace {

constexpr int32_t VendorNvidia = 1;
constexpr int32_t VendorAmd = 2;
constexpr size_t SectorSize = 4096;
constexpr size_t PacketSize = 10;
// 4096 bytes need 409.6 packets of 10, so the last of the 410 has four bytes to spare;
// ExpectedPacket shows what fills them.
constexpr size_t PacketsPerSector = 410;
constexpr int32_t AmdBusyTestLimit = 200;
// The exit statuses a script reads.
constexpr int StatusDone = 0;
constexpr int StatusIncomplete = 1;
constexpr int StatusNothingWritten = 3;
constexpr int StatusImageUnusable = -1;

constexpr std::string_view BannerLine = "\t=== Zorb your VORTEL VGA v0.0 ===\n";
constexpr std::string_view ImageMessages[] = {"\tFirmware is not found\n", "\tFirmware file name is too long\n",
                                              "\tFirmware is too large\n", "\tFirmware can not be read\n"};
constexpr std::string_view NvidiaSuccess =
    "         *** Firmware updated Success ***\n\n \t   [ Re-Start the Compucter ]\n";
constexpr std::string_view AmdSuccess = "      *** Firmware updated Success ***\n\n \t[ Re-Start the Compucter ]\n";
constexpr std::string_view UpdateFail =
    "      *** Firmware updated FAIL ***\n\n \t[ Re-Start the Compucter and Try it again]\n";

// A cursor over the console text. A Take that does not match leaves the position alone, so callers
// can try alternatives in turn and Rest still points at the text that did not fit.
class Reader {
public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool Take(std::string_view literal) {
    if (text_.substr(at_, literal.size()) != literal) {
      return false;
    }
    at_ += literal.size();
    return true;
  }
  size_t TakeDots() {
    size_t dots = 0;
    while (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      ++dots;
    }
    return dots;
  }
  std::optional<int> TakeNumber() {
    size_t digits = 0;
    int value = 0;
    // Four digits at most keep value from overflowing; of "12345" the 5 stays behind and fails the
    // literal the caller expects next.
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && digits < 4) {
      value = value * 10 + (text_[at_++] - '0');
      ++digits;
    }
    return digits == 0 ? std::nullopt : std::optional<int>(value);
  }
  bool AtEnd() const {
    return at_ == text_.size();
  }
  std::string Rest() const {
    return std::string(text_.substr(at_, 80));
  }

private:
  std::string_view text_;
  size_t at_ = 0;
};

struct SectorLine {
  size_t number; // from 1
  bool success;
};

struct Console {
  std::vector<SectorLine> sectors;
  bool downloadFailed = false;
  bool versionQueried = false; // the version query ran
  bool versionShown = false;   // the version line without "is not found" before it
  // The exit status the text calls for: nothing written until the text
  // shows otherwise.
  int status = StatusNothingWritten;
};

std::string Number(size_t n) {
  return std::to_string(n);
}

// The version query's text; empty when it is the tool's.
std::string ReadVersionQuery(Reader& r, int32_t vendor, Console& console) {
  console.versionQueried = true;
  if (vendor == VendorNvidia) {
    if (r.Take("Can not initial KAV\n") || r.Take("Can not find NVIDIA VGA\n")) {
      // The query ended before its banner, so status stays at 3, nothing written.
      return "";
    }
    if (!r.Take(BannerLine)) {
      return "no banner";
    }
    // This line comes before the version line and does not replace it, so the version line is
    // required in both cases.
    const bool notFound = r.Take("    Flash Receiver Version is not found.\n");
    if (!r.Take(" === Flash Receiver Version ")) {
      return "no version line";
    }
    const std::optional<int> version = r.TakeNumber();
    if (!version || *version > 255 || !r.Take(" ===\n")) {
      return "a version line without a byte";
    }
    console.versionShown = !notFound;
    console.status = notFound ? StatusNothingWritten : StatusDone;
  } else if (vendor == VendorAmd) {
    if (!r.Take(BannerLine)) {
      return "no banner";
    }
    console.status = StatusDone;
  }
  // With neither vendor nothing is taken and the status stays 3, so CheckRun accepts no further
  // text.
  return "";
}

// Follows the update's text in order and moves the expected status along with it, so that an early
// return leaves the right one: 3 before the banner, -1 after it, 1 once the image has a whole
// sector, and 0 when no sector failed. The returned string is empty when the text fits, or else
// names what was missing.
std::string ReadUpdate(Reader& r, bool nvidia, size_t sectors, Console& console) {
  if (r.Take("Can not initial KAV\n") || r.Take(nvidia ? "Can not find NVIDIA VGA\n" : "Can not find AMD VGA\n")) {
    return "";
  }
  if (!nvidia && !r.Take("AMD VGA GPIO...\n")) {
    return "no GPIO line";
  }
  if (!r.Take(BannerLine)) {
    return "no banner";
  }
  // An image of fewer than 4096 bytes has no sectors and keeps this status to the end, with or
  // without one of the image messages.
  console.status = StatusImageUnusable;
  for (std::string_view message : ImageMessages) {
    if (r.Take(message)) {
      return "";
    }
  }
  if (sectors > 0) {
    console.status = StatusIncomplete;
  }
  // On AMD a failure line of the I2C call comes first; the empty prefix for NVIDIA lets one
  // literal serve both.
  const std::string writeFail = nvidia ? "" : "ATI API Write I2C  fail\n";
  const std::string readFail = nvidia ? "" : "ATI API Read I2C  fail\n";
  bool anyFailed = false;
  for (size_t n = 1; n <= sectors; ++n) {
    // A failed packet write ends the text at once: the sector lines read so far stay in the
    // console and the status stays 1.
    if (r.Take(writeFail + "\tFirmware can not be downloaded\n")) {
      console.downloadFailed = true;
      return "";
    }
    if (!r.Take("\tFirmware sector " + Number(n) + " updating")) {
      return "no progress line of sector " + Number(n);
    }
    const size_t dots = r.TakeDots();
    // NVIDIA prints exactly four dots, AMD anything from none to 200.
    if (nvidia ? dots != 4 : dots > AmdBusyTestLimit) {
      return Number(dots) + " dots in sector " + Number(n);
    }
    // This line may be absent, so the result is dropped; whether a Success is deserved is settled
    // by CheckTraffic from the trace.
    r.Take(readFail + "\tFirmware sector " + Number(n) + " transfer FAIL...\n");
    SectorLine line{n, r.Take(" Success\n")};
    if (!line.success && !r.Take(" FAIL\n")) {
      return "sector " + Number(n) + " ends neither in Success nor in FAIL";
    }
    console.sectors.push_back(line);
    anyFailed = anyFailed || !line.success;
  }
  // A closing verdict is expected only when the last sector succeeded. Success, FAIL, Success must
  // end in the FAIL text, while Success, Success, FAIL ends without a verdict, and the status is 1
  // both times.
  if (sectors > 0 && console.sectors.back().success &&
      !r.Take(anyFailed ? UpdateFail
              : nvidia  ? NvidiaSuccess
                        : AmdSuccess)) {
    return anyFailed ? "no FAIL verdict after a failed sector" : "no Success verdict";
  }
  if (sectors > 0 && !anyFailed) {
    console.status = StatusDone;
  }
  return "";
}

// A trace line's string at the key, empty when it has none; read in place,
// as the trace is long and each run reads all of it.
std::string_view Text(const nlohmann::json& line, const char* key) {
  const auto it = line.find(key);
  // The view points into the trace's own string, so the trace must outlive it. A value that is not
  // a string makes get_ref throw.
  return it == line.end() ? std::string_view() : std::string_view(it->get_ref<const std::string&>());
}

struct I2cOp {
  bool write;
  int64_t status;
  std::string_view data; // in the trace
};

std::vector<I2cOp> I2cOps(const std::vector<nlohmann::json>& trace) {
  std::vector<I2cOp> ops;
  for (const nlohmann::json& line : trace) {
    const std::string_view call = Text(line, "call");
    bool write;
    if (call == "NvAPI_I2CWrite" || call == "NvAPI_I2CWriteEx") {
      write = true;
    } else if (call == "NvAPI_I2CRead" || call == "NvAPI_I2CReadEx") {
      write = false;
    } else if (call == "ATIDL_WriteAndReadI2CEx" && line.contains("Direction")) {
      // This call serves both directions, so the field decides: 2 is a write, another value a
      // read. A line without the field is left out of the list.
      write = line.at("Direction") == 2;
    } else {
      continue;
    }
    // A call traced without a status counts as successful.
    ops.push_back({write, line.value("status", int64_t{0}), Text(line, "data")});
  }
  return ops;
}

uint8_t ImageByte(const std::vector<uint8_t>& file, size_t offset) {
  // Offsets past the end do occur: for a 4096-byte image the last packet asks for offsets 4097 to
  // 4099 and gets zeros.
  if (offset < file.size()) {
    return file[offset];
  }
  return offset == 0 ? 0xFF : 0x00;
}

// Lowercase hex of the bytes into text, which holds twice as many characters.
void HexInto(const uint8_t* bytes, size_t size, char* text) {
  static constexpr char Digits[] = "0123456789abcdef";
  for (size_t i = 0; i < size; ++i) {
    // The high half goes first, so 0x3c becomes "3c"; no NUL is added.
    text[2 * i] = Digits[bytes[i] >> 4];
    text[2 * i + 1] = Digits[bytes[i] & 15];
  }
}

std::string Hex(const uint8_t* bytes, size_t size) {
  std::string hex(2 * size, '\0');
  HexInto(bytes, size, hex.data());
  return hex;
}

// The packet's bytes in hex, as the trace writes them.
struct PacketHex {
  char text[2 * PacketSize];
  std::string_view View() const {
    return {text, sizeof text};
  }
};

PacketHex ExpectedPacket(const std::vector<uint8_t>& file, size_t sector, size_t packet) {
  uint8_t bytes[PacketSize];
  for (size_t m = 0; m < PacketSize; ++m) {
    const size_t position = packet * PacketSize + m;
    // Only the last packet, 409, gets here, covering positions 4090 to 4099: six bytes of the
    // sector, then at 4096 the low byte of sector - 15 (0xF1 for sector 0, 0xF2 for sector 1),
    // then three bytes read on from the image beyond the sector.
    bytes[m] =
        position == SectorSize ? static_cast<uint8_t>(sector - 15) : ImageByte(file, sector * SectorSize + position);
  }
  PacketHex hex;
  HexInto(bytes, PacketSize, hex.text);
  return hex;
}

// The sum wraps at 256 and covers the sector's 4096 bytes only, not the four that fill up the last
// packet.
uint8_t SectorSum(const std::vector<uint8_t>& file, size_t sector) {
  uint8_t sum = 0;
  for (size_t i = 0; i < SectorSize; ++i) {
    sum = static_cast<uint8_t>(sum + ImageByte(file, sector * SectorSize + i));
  }
  return sum;
}

// The receiver's traffic against the console: packets, reads and failures.
void CheckTraffic(const RunRecord& run, const Console& console, std::vector<std::string>& problems) {
  // Whole sectors only: 10000 bytes give 2, and the 1808 left over make no sector of their own.
  const size_t sectors = run.image.size() / SectorSize;
  std::vector<std::optional<I2cOp>> checksumReads(sectors);
  size_t writes = 0;
  size_t versionReads = 0;
  bool writeFailed = false;
  for (const I2cOp& op : I2cOps(*run.trace)) {
    // Tested at the top of the next round, so a read after the failed write is caught as well as
    // another write.
    if (writeFailed) {
      problems.push_back("an I2C transaction after a failed packet write");
      break;
    }
    if (op.write) {
      // The count of writes so far is the position in the image: after 410 writes the next packet
      // is packet 0 of sector 1.
      const size_t sector = writes / PacketsPerSector;
      if (sector >= sectors) {
        problems.push_back("a packet past the image's sectors");
        break;
      }
      // View points into the temporary packet, which lives just until this comparison is done.
      if (op.data != ExpectedPacket(run.image, sector, writes % PacketsPerSector).View()) {
        problems.push_back("packet " + Number(writes % PacketsPerSector) + " of sector " + Number(sector + 1) +
                           " is not the image's: " + std::string(op.data));
        // Once a packet differs, the count no longer tells which packet should follow, so one
        // problem is reported and the walk stops.
        break;
      }
      // A failed write is counted too; delivered takes it off again below.
      ++writes;
      writeFailed = op.status != 0;
      continue;
    }
    if (writes == 0) {
      ++versionReads;
      // Before the first packet a single read is allowed, and only if the console showed that the
      // version query ran.
      if (!console.versionQueried || versionReads > 1) {
        problems.push_back("a read before any packet, outside the version query");
      }
    } else if (writes % PacketsPerSector != 0) {
      problems.push_back("a read in the middle of sector " + Number(writes / PacketsPerSector + 1) + "'s packets");
    } else if (checksumReads[writes / PacketsPerSector - 1]) {
      problems.push_back("a second read after sector " + Number(writes / PacketsPerSector) + "'s packets");
    } else {
      // Here writes is a multiple of 410 above zero, so the read belongs to the sector just
      // completed: 820 writes give index 1.
      checksumReads[writes / PacketsPerSector - 1] = op;
    }
  }
  // A failed write the board never saw (an absent driver entry, a member
  // the loader cannot resolve) is reported all the same.
  if (writeFailed && !console.downloadFailed) {
    problems.push_back("a failed packet write not reported");
  }
  const size_t delivered = writes - (writeFailed ? 1 : 0);
  // If the 500th write fails, 499 packets were delivered, which is one whole sector, so exactly
  // one sector line must precede the failure.
  if (console.downloadFailed && console.sectors.size() != delivered / PacketsPerSector) {
    problems.push_back("a download failure after " + Number(delivered) + " packets, with " +
                       Number(console.sectors.size()) + " sector lines");
  }
  for (const SectorLine& line : console.sectors) {
    if (writes < line.number * PacketsPerSector) {
      problems.push_back("sector " + Number(line.number) + " reported before all its packets went out");
      continue;
    }
    const std::optional<I2cOp>& read = checksumReads[line.number - 1];
    const uint8_t sum = SectorSum(run.image, line.number - 1);
    // Only Success needs proof; a FAIL is accepted whatever the read delivered. The missing read
    // is tested first because the other tests dereference it.
    if (line.success && (!read || read->status != 0 || read->data != Hex(&sum, 1))) {
      problems.push_back(
          "sector " + Number(line.number) + " reported Success; its checksum read " +
          (read ? "had status " + std::to_string(read->status) + " and delivered \"" + std::string(read->data) + "\""
                : std::string("never happened")) +
          ", its sum is " + Hex(&sum, 1));
    }
  }
}

// Register accesses: the board's own chip only, and only once it was found.
// The board is the one the tool detected: drivers that deny the NVIDIA GPU
// on a machine that also has AMD's driver and chip make it an AMD board, and
// its chip is then the AMD one (the board model's "foreign_chip" judges by
// the scenario's vendor instead).
void CheckRegisters(const RunRecord& run, std::vector<std::string>& problems) {
  // With no board own is -1, the same as askedFor before a search, which is why the register test
  // below also checks own < 0.
  const int64_t own = run.boardVendor == VendorNvidia ? 0x10DE : run.boardVendor == VendorAmd ? 0x1002 : -1;
  int64_t askedFor = -1;
  int64_t found = 0;
  for (const nlohmann::json& line : *run.trace) {
    const std::string_view call = Text(line, "call");
    if (call == "FindVGAChip") {
      askedFor = line.at("vendorId").get<int64_t>();
      // The latest search counts: one that finds nothing bars register accesses again, even after
      // an earlier success.
      found = line.at("result").get<int64_t>();
      if (askedFor != own) {
        problems.push_back("FindVGAChip asked for vendor " + std::to_string(askedFor) + " on board " +
                           std::to_string(run.boardVendor));
        return;
      }
    } else if (call == "GetVGAMMIOAddress" || call == "GetDWORDVGAMMIOData" || call == "WriteDWORDVGAMMIOData") {
      if (own < 0 || askedFor != own || found <= 0) {
        problems.push_back(std::string(call) + " with no chip of the board found");
        return;
      }
    }
  }
}

// The exit status against the console's course; for a version query that
// ends with 0 on an NVIDIA board, the read itself in the trace too.
void CheckStatus(const RunRecord& run, const Console& console, std::vector<std::string>& problems) {
  if (run.exitStatus != console.status) {
    problems.push_back("exit status " + std::to_string(run.exitStatus) + " where the console's text calls for " +
                       std::to_string(console.status));
    return;
  }
  if (!console.versionShown || run.exitStatus != StatusDone) {
    return;
  }
  const std::vector<I2cOp> ops = I2cOps(*run.trace);
  // In a version query the first I2C operation must be the version read itself, so looking at the
  // front is enough.
  if (ops.empty() || ops.front().write || ops.front().status != 0) {
    problems.push_back("exit status 0 after a version query whose read did not succeed");
  }
}

} // namespace

// run.trace must point to a trace, as CheckTraffic and CheckRegisters dereference it. A console
// error does not stop the trace checks, so one run can yield problems of both kinds.
std::vector<std::string> CheckRun(const RunRecord& run) {
  std::vector<std::string> problems;
  Reader reader(run.output);
  Console console;
  const bool board = run.boardVendor == VendorNvidia || run.boardVendor == VendorAmd;
  std::string error;
  if (!run.update) {
    error = ReadVersionQuery(reader, run.boardVendor, console);
  } else if (board) {
    error = ReadUpdate(reader, run.boardVendor == VendorNvidia, run.image.size() / SectorSize, console);
  } else if (!reader.Take("Unknown option!\n")) {
    error = "no \"Unknown option!\"";
  } else {
    // Without a board an image name is answered with "Unknown option!" and the run goes on as a
    // version query, so the expected status is 3.
    error = ReadVersionQuery(reader, run.boardVendor, console);
  }
  // Leftover text is reported only if the parse itself succeeded; otherwise the earlier error
  // already marks the place.
  if (error.empty() && !reader.AtEnd()) {
    error = "text the tool does not print";
  }
  if (!error.empty()) {
    problems.push_back("console: " + error + " at \"" + reader.Rest() + "\"");
  } else {
    CheckStatus(run, console, problems);
  }
  CheckTraffic(run, console, problems);
  CheckRegisters(run, problems);
  return problems;
}

} // namespace fuzz
