/*
 * Turns a scenario's JSON text into the settings the simulated board runs on. ParseScenario first
 * applies the vendor's defaults, then lets the keys and sections present overwrite them, so the
 * order of these steps decides which value wins. Each section parser checks its keys before it
 * takes values, and absent keys leave the target as it was. Errors leave as exceptions, so a
 * caller gets a whole scenario or none.
 */
#include "sim/scenario.h"

#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "sim/contract.h"

namespace sim {

namespace {

using contract::AmdVendorId;
using contract::NvidiaVendorId;
using nlohmann::json;

// A misspelt key would silently play the default board; refuse it instead.
void CheckKeys(const json& object, std::string_view where, std::initializer_list<std::string_view> known) {
  // Checked first, since the loop below is meant for named keys; a list or a number in place of a
  // section is reported with the section's name.
  if (!object.is_object()) {
    throw std::runtime_error(std::string(where) + " is not an object");
  }
  for (const auto& item : object.items()) {
    bool found = false;
    for (std::string_view key : known) {
      found = found || item.key() == key;
    }
    if (!found) {
      throw std::runtime_error("unknown key \"" + item.key() + "\" in " + std::string(where));
    }
  }
}

// An absent key keeps the value already in target, which is how defaults survive. A present value
// that cannot be converted to T makes get throw.
template <typename T> void Take(const json& object, const char* key, T& target) {
  if (auto it = object.find(key); it != object.end()) {
    target = it->get<T>();
  }
}

uint32_t NumericKey(const std::string& key) {
  const std::runtime_error notANumber("key \"" + key + "\" is not a number");
  size_t used = 0;
  unsigned long value = 0;
  try {
    // Base 0 lets the prefix choose: "0x10" is 16, "16" is 16 and "010" is octal 8. Both
    // exceptions of stoul, for no digits and for a value out of range, derive from logic_error and
    // get the same message.
    value = std::stoul(key, &used, 0);
  } catch (const std::logic_error&) {
    throw notANumber;
  }
  // stoul stops at the first character it cannot use: for "12xy" used is 2 while the key has 4
  // characters, so the key is refused instead of being read as 12.
  if (used != key.size()) {
    throw notANumber;
  }
  return static_cast<uint32_t>(value);
}

template <typename Value> void TakeNumericMap(const json& object, const char* key, std::map<uint32_t, Value>& target) {
  if (auto it = object.find(key); it != object.end()) {
    // A map that is given replaces the default whole and is not merged: "chips" with one vendor
    // drops the other vendor's entry that ApplyVendor set. JSON keys are strings, hence
    // NumericKey.
    target.clear();
    for (const auto& item : it->items()) {
      target[NumericKey(item.key())] = item.value().get<Value>();
    }
  }
}

template <typename T> void TakeSet(const json& object, const char* key, std::set<T>& target) {
  if (auto it = object.find(key); it != object.end()) {
    // As with the maps, the list replaces the earlier set, so an empty list clears it. Repeated
    // values collapse into one.
    target.clear();
    for (const json& value : *it) {
      target.insert(value.get<T>());
    }
  }
}

void ParseNvapi(const json& object, NvapiSettings& nvapi) {
  CheckKeys(object, "nvapi",
            {"initialize_status", "unload_status", "missing_ids", "hooks", "enter_hook_writes", "enum_status",
             "gpu_count", "i2c_status", "member_status"});
  Take(object, "initialize_status", nvapi.InitializeStatus);
  Take(object, "unload_status", nvapi.UnloadStatus);
  TakeSet(object, "missing_ids", nvapi.MissingIds);
  // One word sets two flags. The local default means a scenario without the key gets neither hook,
  // and the check stops a misspelt word from doing the same unnoticed.
  std::string hooks = "none";
  Take(object, "hooks", hooks);
  if (hooks != "none" && hooks != "both" && hooks != "enter" && hooks != "exit") {
    throw std::runtime_error("nvapi.hooks is \"" + hooks + "\", not none, both, enter or exit");
  }
  nvapi.EnterHook = hooks == "both" || hooks == "enter";
  nvapi.ExitHook = hooks == "both" || hooks == "exit";
  Take(object, "enter_hook_writes", nvapi.EnterHookWrites);
  Take(object, "enum_status", nvapi.EnumStatus);
  Take(object, "gpu_count", nvapi.GpuCount);
  Take(object, "i2c_status", nvapi.I2cStatus);
  Take(object, "member_status", nvapi.MemberStatus);
}

void ParseAti(const json& object, AtiSettings& ati) {
  CheckKeys(object, "ati", {"mvpu_status", "gpu_count", "od_statuses", "enum_adapters_status", "i2c_status"});
  Take(object, "mvpu_status", ati.MvpuStatus);
  Take(object, "gpu_count", ati.GpuCount);
  Take(object, "od_statuses", ati.OdStatuses);
  Take(object, "enum_adapters_status", ati.EnumAdaptersStatus);
  Take(object, "i2c_status", ati.I2cStatus);
}

void ParseKav(const json& object, KavSettings& kav) {
  CheckKeys(object, "kav", {"chips", "registers"});
  TakeNumericMap(object, "chips", kav.Chips);
  TakeNumericMap(object, "registers", kav.Registers);
}

void ParseReceiver(const json& object, ReceiverSettings& receiver) {
  CheckKeys(object, "receiver",
            {"version", "fail_version_read", "fail_write", "fail_checksum_read", "wrong_checksum", "busy_polls",
             "busy_forever", "stores_nothing", "store_ms"});
  Take(object, "version", receiver.Version);
  Take(object, "fail_version_read", receiver.FailVersionRead);
  // Null counts as absent here, so a scenario can state that no write fails. Otherwise both
  // numbers are required, since at() throws for a missing one. For example, sector 2 with packet 0
  // refuses the first packet of the third stream.
  if (auto it = object.find("fail_write"); it != object.end() && !it->is_null()) {
    CheckKeys(*it, "receiver.fail_write", {"sector", "packet"});
    receiver.FailWrite = ReceiverPacket{it->at("sector").get<uint32_t>(), it->at("packet").get<uint32_t>()};
  }
  TakeSet(object, "fail_checksum_read", receiver.FailChecksumRead);
  TakeSet(object, "wrong_checksum", receiver.WrongChecksum);
  Take(object, "busy_polls", receiver.BusyPolls);
  Take(object, "busy_forever", receiver.BusyForever);
  Take(object, "stores_nothing", receiver.StoresNothing);
  Take(object, "store_ms", receiver.StoreMilliseconds);
}

// "vendor" sets the defaults that make the tool find that vendor's board.
void ApplyVendor(const std::string& vendor, Scenario& scenario) {
  // BoardChip, the GPU count and the chip table must agree for the board to be found, so they are
  // set together. The other vendor is listed with 0 chips.
  if (vendor == "nvidia") {
    scenario.BoardChip = NvidiaVendorId;
    scenario.Nvapi.GpuCount = 1;
    scenario.Kav.Chips = {{NvidiaVendorId, 1}, {AmdVendorId, 0}};
  } else if (vendor == "amd") {
    scenario.BoardChip = AmdVendorId;
    scenario.Nvapi.GpuCount = 0;
    scenario.Kav.Chips = {{NvidiaVendorId, 0}, {AmdVendorId, 1}};
  } else {
    throw std::runtime_error("vendor is \"" + vendor + "\", not nvidia or amd");
  }
}

const json& Section(const json& root, const char* key) {
  // Static, because the function returns a reference: a local object would be gone by the time the
  // caller reads it. An absent section thus goes through the same parser as an empty one and keeps
  // its defaults.
  static const json empty = json::object();
  auto it = root.find(key);
  return it == root.end() ? empty : *it;
}

} // namespace

Scenario ParseScenario(const std::string& text) {
  // The arguments after the text mean no callback, exceptions on malformed input, and comments in
  // the JSON skipped.
  const json root = json::parse(text, nullptr, true, true);
  CheckKeys(root, "the scenario",
            {"trace", "flash_out", "capture", "clock", "hold_until", "hold_at", "vendor", "display_devices",
             "display_devices_endless", "nvapi", "ati", "kav", "receiver", "answers"});
  Scenario scenario;
  // The vendor comes before everything else: ApplyVendor assigns outright and would undo a
  // "gpu_count" or "chips" read earlier. With "amd" and an nvapi "gpu_count" of 2, the result is
  // 2, not the vendor's 0.
  std::string vendor = "nvidia";
  Take(root, "vendor", vendor);
  ApplyVendor(vendor, scenario);
  Take(root, "trace", scenario.TracePath);
  Take(root, "flash_out", scenario.FlashOutPath);
  Take(root, "capture", scenario.CapturePath);
  std::string clock = "real";
  Take(root, "clock", clock);
  // Checked before it becomes a flag, since the comparison below would take an unknown word for
  // the real clock.
  if (clock != "real" && clock != "simulated") {
    throw std::runtime_error("\"clock\" is \"" + clock + "\", neither \"real\" nor \"simulated\"");
  }
  scenario.SimulatedClock = clock == "simulated";
  Take(root, "hold_until", scenario.HoldUntilPath);
  std::string holdAt = "transfer";
  Take(root, "hold_at", holdAt);
  // Likewise, an unknown word would otherwise end up as RegisterWrite in the choice below.
  if (holdAt != "transfer" && holdAt != "register_write") {
    throw std::runtime_error("\"hold_at\" is \"" + holdAt + "\", neither \"transfer\" nor \"register_write\"");
  }
  scenario.HoldAt = holdAt == "transfer" ? HoldPoint::Transfer : HoldPoint::RegisterWrite;
  Take(root, "display_devices", scenario.DisplayDevices);
  Take(root, "display_devices_endless", scenario.DisplayDevicesEndless);
  // From here on each section works on the vendor's defaults, and the references returned by
  // Section point into root, which lives until the function returns.
  ParseNvapi(Section(root, "nvapi"), scenario.Nvapi);
  ParseAti(Section(root, "ati"), scenario.Ati);
  ParseKav(Section(root, "kav"), scenario.Kav);
  ParseReceiver(Section(root, "receiver"), scenario.Receiver);
  if (auto it = root.find("answers"); it != root.end()) {
    if (!it->is_array()) {
      throw std::runtime_error("\"answers\" is not a list");
    }
    // The answers keep the order of the list; an empty list is accepted and adds none.
    for (const json& entry : *it) {
      scenario.Answers.push_back(ParseScenarioAnswer(entry));
    }
  }
  return scenario;
}

} // namespace sim
