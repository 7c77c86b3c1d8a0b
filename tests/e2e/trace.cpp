/*
 * Turns the raw trace entries into typed views. Each function scans the whole trace in order and
 * copies out what matches, so results keep trace order and own their data. Fields are read with
 * at(), so a matching entry that lacks one throws instead of passing as a default.
 */
#include "tests/e2e/trace.h"

namespace e2e {
namespace {

// NVAPI's own I2C members and whether each writes.
bool NvapiI2cCall(const std::string& call, bool& write) {
  // Sets write in every case, also when the call is no I2C member and the result is false.
  write = call == "NvAPI_I2CWrite" || call == "NvAPI_I2CWriteEx";
  return write || call == "NvAPI_I2CRead" || call == "NvAPI_I2CReadEx";
}

constexpr int AtiDirectionWrite = 2;

} // namespace

std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  // Takes digits in pairs: "0aff" gives 0x0A and 0xFF. An odd last digit is dropped, and an empty
  // string gives no bytes.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::vector<nlohmann::json> CallsOf(const Trace& trace, const std::string& call) {
  std::vector<nlohmann::json> lines;
  for (const nlohmann::json& line : trace) {
    if (line.at("call") == call) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::vector<bool> UnloadsOf(const Trace& trace, const std::string& library) {
  std::vector<bool> unloads;
  for (const nlohmann::json& line : CallsOf(trace, "library_unloaded")) {
    if (line.at("lib") == library) {
      unloads.push_back(line.at("exiting"));
    }
  }
  return unloads;
}

std::vector<I2cTransfer> I2cTransfers(const Trace& trace) {
  std::vector<I2cTransfer> transfers;
  for (const nlohmann::json& line : trace) {
    const std::string call = line.at("call");
    I2cTransfer transfer;
    if (call == "ATIDL_WriteAndReadI2CEx") {
      // The ATI call carries both directions under one name, so the entry's Direction decides; for
      // NVAPI the name itself does, through the out parameter below.
      transfer.write = line.at("Direction") == AtiDirectionWrite;
    } else if (!NvapiI2cCall(call, transfer.write)) {
      continue;
    }
    transfer.time = line.at("t");
    transfer.data = HexBytes(line.at("data"));
    transfer.acknowledged = line.at("status") == 0;
    transfers.push_back(transfer);
  }
  return transfers;
}

std::vector<RegisterAccess> RegisterAccesses(const Trace& trace) {
  std::vector<RegisterAccess> accesses;
  for (const nlohmann::json& line : trace) {
    const std::string call = line.at("call");
    if (call == "GetDWORDVGAMMIOData" || call == "WriteDWORDVGAMMIOData") {
      const nlohmann::json& chip = line.at("chip");
      // A null chip is stored as 0, because get<uint32_t>() would throw on null.
      accesses.push_back({line.at("t"), call == "WriteDWORDVGAMMIOData", line.at("offset"), line.at("value"),
                          chip.is_null() ? 0u : chip.get<uint32_t>()});
    }
  }
  return accesses;
}

std::optional<uint32_t> LastWrite(const Trace& trace, uint32_t offset) {
  std::optional<uint32_t> value;
  for (const RegisterAccess& access : RegisterAccesses(trace)) {
    if (access.write && access.offset == offset) {
      // Later matches overwrite earlier ones, so the last remains; without a match the optional
      // stays empty, which differs from a written 0.
      value = access.value;
    }
  }
  return value;
}

} // namespace e2e
