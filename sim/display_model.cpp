// USER32's display-device enumeration.
#include <cstdio>
#include <cstring>

#include "sim/board.h"
#include "sim/board_model.h"
#include "sim/contract.h"

namespace sim::model {

int EnumDisplayDevices(const char* device, uint32_t index, void* record, uint32_t flags) {
  Board& board = TheBoard();
  const auto& devices = board.Settings.DisplayDevices;
  auto* display = static_cast<contract::DisplayDevice*>(record);
  // A null device or record is traced as JSON null, because neither may be read through.
  // StateFlags stays null in the trace unless the record is filled below.
  nlohmann::json entry = {{"call", "EnumDisplayDevicesA"},
                          {"device", device == nullptr ? nlohmann::json() : nlohmann::json(device)},
                          {"index", index},
                          {"cb", display == nullptr ? nlohmann::json() : nlohmann::json(display->Size)},
                          {"flags", flags},
                          {"StateFlags", nullptr}};
  // The tool asks about display adapters (no device name) with a record
  // whose size word says 168.
  Board::FieldsRight(entry, {{"device", device != nullptr},
                             {"cb", display == nullptr || display->Size != contract::DisplayDeviceSize},
                             {"flags", flags != 0}});
  // A wrong field only marks the entry; the call is still answered.
  const CallAnswers answers(board, "EnumDisplayDevicesA");
  const bool listed = index < devices.size();
  // The condition groups as (listed || endless). With two devices, index 2 gives 0, or 1 when
  // DisplayDevicesEndless is set, and then its natural StateFlags are 0.
  const int result = answers("result", listed || board.Settings.DisplayDevicesEndless ? 1 : 0);
  // The system writes no further than the size word allows.
  if (result != 0 && display != nullptr && display->Size >= sizeof(contract::DisplayDevice)) {
    display->StateFlags = answers("StateFlags", listed ? devices[index] : 0u);
    char name[sizeof display->DeviceName];
    // Names count from 1, so index 0 becomes \\.\DISPLAY1.
    std::snprintf(name, sizeof name, "\\\\.\\DISPLAY%u", index + 1);
    answers.WriteText("DeviceName", name, display->DeviceName, sizeof display->DeviceName);
    answers.WriteText("DeviceString", "Simulated display adapter", display->DeviceString, sizeof display->DeviceString);
    // Traces the flags as the caller sees them, which a scenario answer may have changed.
    entry["StateFlags"] = display->StateFlags;
  }
  entry["result"] = result;
  board.Record(std::move(entry));
  return result;
}

} // namespace sim::model
