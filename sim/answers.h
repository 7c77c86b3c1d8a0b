// The answers the board gives, call by call. Every value a driver call hands
// back to the tool (a status, a count, a byte, a string, a register value) is
// an answer point: the call's name, its ordinal among the calls of that name
// (from 0), and what is answered. At each point the board first works out
// the answer a well-behaved board gives (the natural one) and then asks the
// answer source whether to give another: the scenario's "answers" list, or a
// source set in-process (a fuzzer's).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/sim_export.h"

namespace sim {

struct AnswerPoint {
  std::string_view Call; // the trace's "call" name
  uint32_t Ordinal;      // calls of that name before this one
  std::string_view What; // the answer's name, e.g. "status"
};

// What kind of value a point answers.
enum class AnswerKind { Number, Text };

class AnswerSource {
public:
  virtual ~AnswerSource() = default;
  // The number to answer at a Number point instead of the natural one, or
  // nothing to give the natural one.
  virtual std::optional<int64_t> Number(const AnswerPoint& point) = 0;
  // The bytes to write into a string field instead of the natural ones. The
  // board writes at most the field's size and a terminating NUL only when it
  // fits: bytes as long as the field leave it unterminated.
  virtual std::optional<std::string> Text(const AnswerPoint& point) = 0;
};

// The answer points of one call name, with their kinds, in the order the
// board asks them; null for a call that gives no answers.
const std::vector<std::pair<std::string_view, AnswerKind>>* AnswersOf(std::string_view call);

// One entry of the scenario's "answers" list: the call, the ordinal (every
// call of that name when absent) and the answers given there.
struct ScenarioAnswer {
  std::string Call;
  std::optional<uint32_t> Nth;
  std::map<std::string, nlohmann::json, std::less<>> Values;
};

// Throws std::runtime_error on an entry that names an unknown call or
// answer, or a value of the wrong kind.
ScenarioAnswer ParseScenarioAnswer(const nlohmann::json& entry);

// The scenario's list as a source: the first entry that matches the call,
// the ordinal and the answer's name gives it.
class ScenarioAnswers : public AnswerSource {
public:
  explicit ScenarioAnswers(const std::vector<ScenarioAnswer>& entries) : entries_(entries) {}
  std::optional<int64_t> Number(const AnswerPoint& point) override;
  std::optional<std::string> Text(const AnswerPoint& point) override;

private:
  const nlohmann::json* Find(const AnswerPoint& point) const;
  const std::vector<ScenarioAnswer>& entries_;
};

// In-process: answers come from this source instead of the scenario's list
// (null: the scenario's again). It stays set across LoadScenarioText; the
// caller keeps it alive while it is set.
SIMBOARD_API void SetAnswerSource(AnswerSource* source);

} // namespace sim
