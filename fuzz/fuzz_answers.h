// The drivers' answers of one fuzz input as the simulated board asks them
// (sim/answers.h): every answer point of the run gets its ordinal, and the
// input's answer for that ordinal, if it has one. A run that asks more
// answers than any run of the tool can ask does not end: it aborts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "sim/answers.h"

namespace fuzz {

// More than an update of the largest image asks, its display scan and busy
// waits at their limits included.
inline constexpr uint32_t MaxAnswerPoints = 50000;

class FuzzAnswers : public sim::AnswerSource {
public:
  explicit FuzzAnswers(const std::map<uint32_t, int32_t>& answers) : answers_(answers) {}
  std::optional<int64_t> Number(const sim::AnswerPoint& point) override;
  std::optional<std::string> Text(const sim::AnswerPoint& point) override;

private:
  std::optional<int32_t> Next();

  const std::map<uint32_t, int32_t>& answers_;
  uint32_t points_ = 0;
};

} // namespace fuzz
