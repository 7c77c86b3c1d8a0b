/*
 * Decides whether a value that a simulated driver call hands back is replaced or stays the natural
 * one. Scenario entries are checked against a fixed table of calls and answer names when parsed,
 * so later lookups read the values without checking their kinds again. A CallAnswers object takes
 * its call's ordinal from the board's counter, then asks the in-process source if one is set, else
 * the board's scenario list, and falls back to the natural value.
 */
#include "sim/answers.h"

#include <array>
#include <stdexcept>

#include "sim/board.h"

namespace sim {

namespace {

using Points = std::vector<std::pair<std::string_view, AnswerKind>>;
constexpr AnswerKind NumberKind = AnswerKind::Number;
constexpr AnswerKind TextKind = AnswerKind::Text;

// A read's status, the byte it delivers and whether it delivers one at all.
const Points ReadAnswers = {{"status", NumberKind}, {"delivered", NumberKind}, {"data", NumberKind}};
const Points WriteAnswers = {{"status", NumberKind}};
const Points StatusAnswer = {{"status", NumberKind}};

// Built on the first call. The string_view keys refer to literals, which live as long as the
// program.
const std::map<std::string_view, Points>& Table() {
  static const std::map<std::string_view, Points> table = {
      {"EnumDisplayDevicesA",
       {{"result", NumberKind}, {"StateFlags", NumberKind}, {"DeviceName", TextKind}, {"DeviceString", TextKind}}},
      {"nvapi_QueryInterface", {{"found", NumberKind}}},
      {"nvapi_initialize", StatusAnswer},
      {"nvapi_unload", StatusAnswer},
      {"NvAPI_EnumPhysicalGPUs", {{"status", NumberKind}, {"count", NumberKind}, {"handles", NumberKind}}},
      {"NvAPI_GetInterfaceVersionString", {{"status", NumberKind}, {"version", TextKind}}},
      {"NvAPI_I2CRead", ReadAnswers},
      {"NvAPI_I2CReadEx", ReadAnswers},
      {"NvAPI_I2CWrite", WriteAnswers},
      {"NvAPI_I2CWriteEx", WriteAnswers},
      {"ATIDL_GetMVPUStatus", {{"status", NumberKind}, {"GpuCount", NumberKind}}},
      {"ATIDL_GetODParameters", StatusAnswer},
      {"ATIDL_EnumPhysicalAdapters", StatusAnswer},
      {"ATIDL_WriteAndReadI2CEx", {{"status", NumberKind}, {"delivered", NumberKind}, {"data", NumberKind}}},
      {"FindVGAChip", {{"result", NumberKind}}},
      {"GetVGAMMIOAddress", {{"result", NumberKind}}},
      {"GetDWORDVGAMMIOData", {{"value", NumberKind}}},
      {"WriteDWORDVGAMMIOData", {{"result", NumberKind}}},
  };
  return table;
}

AnswerSource* InProcessSource;

} // namespace

const std::vector<std::pair<std::string_view, AnswerKind>>* AnswersOf(std::string_view call) {
  auto it = Table().find(call);
  return it == Table().end() ? nullptr : &it->second;
}

// For example, call "NvAPI_I2CRead" with nth 2 and status -1 gives Nth 2 and the single value
// status, used at the third such call.
ScenarioAnswer ParseScenarioAnswer(const nlohmann::json& entry) {
  if (!entry.is_object()) {
    throw std::runtime_error("an entry of \"answers\" is not an object");
  }
  ScenarioAnswer answer;
  // A missing or non-string "call" throws the JSON library's own exception, not
  // std::runtime_error.
  answer.Call = entry.at("call").get<std::string>();
  const Points* points = AnswersOf(answer.Call);
  if (points == nullptr) {
    throw std::runtime_error("\"answers\": no answers to give at the call \"" + answer.Call + "\"");
  }
  for (const auto& item : entry.items()) {
    if (item.key() == "call") {
      continue;
    }
    if (item.key() == "nth") {
      answer.Nth = item.value().get<uint32_t>();
      continue;
    }
    const auto* point = [&]() -> const std::pair<std::string_view, AnswerKind>* {
      for (const auto& candidate : *points) {
        if (candidate.first == item.key()) {
          return &candidate;
        }
      }
      return nullptr;
    }();
    if (point == nullptr) {
      throw std::runtime_error("\"answers\": " + answer.Call + " gives no answer \"" + item.key() + "\"");
    }
    // A Number point also takes true and false, which Number later turns into 1 and 0; a fraction
    // such as 1.5 is refused.
    const bool fits = point->second == TextKind ? item.value().is_string()
                                                : item.value().is_number_integer() || item.value().is_boolean();
    if (!fits) {
      throw std::runtime_error("\"answers\": " + answer.Call + "." + item.key() + " is of the wrong type");
    }
    answer.Values.emplace(item.key(), item.value());
  }
  return answer;
}

// List order decides: an entry without Nth matches at any ordinal, so it wins over a more specific
// one listed after it. A matching entry that lacks the wanted answer is passed over, so one entry
// can give a call's status and a later one its data.
const nlohmann::json* ScenarioAnswers::Find(const AnswerPoint& point) const {
  for (const ScenarioAnswer& entry : entries_) {
    if (entry.Call != point.Call || (entry.Nth && *entry.Nth != point.Ordinal)) {
      continue;
    }
    if (auto it = entry.Values.find(point.What); it != entry.Values.end()) {
      return &it->second;
    }
  }
  return nullptr;
}

std::optional<int64_t> ScenarioAnswers::Number(const AnswerPoint& point) {
  const nlohmann::json* value = Find(point);
  if (value == nullptr) {
    return std::nullopt;
  }
  // The JSON library refuses to read a boolean as int64_t, so it goes through bool first.
  return value->is_boolean() ? int64_t{value->get<bool>()} : value->get<int64_t>();
}

std::optional<std::string> ScenarioAnswers::Text(const AnswerPoint& point) {
  const nlohmann::json* value = Find(point);
  if (value == nullptr) {
    return std::nullopt;
  }
  return value->get<std::string>();
}

void SetAnswerSource(AnswerSource* source) {
  InProcessSource = source;
}

// The ordinal is the count before this call: the first call gets 0 and leaves the counter at 1.
// Make one object per driver call and ask it for all the answers, since a second object would
// count as a further call.
CallAnswers::CallAnswers(Board& board, std::string_view call) : board_(board), call_(call) {
  auto it = board.CallCounts.find(call);
  if (it == board.CallCounts.end()) {
    it = board.CallCounts.emplace(std::string(call), 0).first;
  }
  ordinal_ = it->second++;
}

// A set source replaces the scenario list entirely: where it answers nothing, the natural value is
// given, not the scenario's.
AnswerSource& CallAnswers::Source() const {
  return InProcessSource != nullptr ? *InProcessSource : board_.Answers;
}

int64_t CallAnswers::Answer(std::string_view what, int64_t natural) const {
  return Source().Number({call_, ordinal_, what}).value_or(natural);
}

// Returns the bytes copied, without the NUL. In a 4-byte field "abc" gets its NUL and returns 3,
// while "abcdef" leaves "abcd" unterminated and returns 4.
size_t CallAnswers::WriteText(std::string_view what, std::string_view natural, char* field, size_t size) const {
  const std::optional<std::string> answered = Source().Text({call_, ordinal_, what});
  const std::string_view text = answered ? std::string_view(*answered) : natural;
  const size_t length = std::min(text.size(), size);
  std::copy_n(text.data(), length, field);
  if (length < size) {
    field[length] = '\0';
  }
  return length;
}

} // namespace sim
