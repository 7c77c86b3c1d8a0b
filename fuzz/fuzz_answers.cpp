/*
 * Serves numbers and texts from one running count of questions, so which answer a question gets
 * depends on the order in which the run asks.
 */
#include "fuzz/fuzz_answers.h"

#include <cstdio>
#include <cstdlib>

#include "fuzz/answer_input.h"

namespace fuzz {

std::optional<int32_t> FuzzAnswers::Next() {
  const uint32_t point = points_++;
  // Ordinals start at 0, so 50000 questions are served and the next one aborts.
  if (point >= MaxAnswerPoints) {
    std::fprintf(stderr, "drivers' answers fuzz: the run does not end: more than %u answers asked\n", MaxAnswerPoints);
    std::abort();
  }
  auto it = answers_.find(point);
  return it == answers_.end() ? std::nullopt : std::optional<int32_t>(it->second);
}

std::optional<int64_t> FuzzAnswers::Number(const sim::AnswerPoint&) {
  return Next();
}

std::optional<std::string> FuzzAnswers::Text(const sim::AnswerPoint&) {
  const std::optional<int32_t> value = Next();
  return value ? std::optional<std::string>(AnswerText(*value)) : std::nullopt;
}

} // namespace fuzz
